#include "ui/graph/graph_view.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSvgGenerator>

#include "ui/graph/graph_pointer.h"

namespace fbg::ui {
namespace {
// One of the two fast raster formats; no alpha needed.
constexpr QImage::Format kGraphImageFormat = QImage::Format_RGB32;
}  // namespace

GraphView::GraphView(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted from the picture: no background fill needed.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // A click on the graph gives it the keys (Space holds the picture).
  setFocusPolicy(Qt::StrongFocus);
  pointer_ = new GraphPointer(this);
  connect(pointer_, &GraphPointer::LegendClicked, this, &GraphView::LegendLineClicked);
}

void GraphView::SetDisplayPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  emit DisplayPausedChanged(paused);
}

void GraphView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    SetDisplayPaused(!paused_);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void GraphView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* pause = menu.addAction(tr("暂停显示"));
  pause->setCheckable(true);
  pause->setChecked(paused_);
  pause->setShortcut(QKeySequence(Qt::Key_Space));
  menu.addSeparator();
  QAction* save = menu.addAction(tr("保存图像..."));
  QAction* saveDouble = menu.addAction(tr("保存图像(2倍)..."));
  QAction* copy = menu.addAction(tr("复制"));
  QAction* data = menu.addAction(tr("保存数据..."));
  QAction* chosen = menu.exec(event->globalPos());
  if (chosen == pause) SetDisplayPaused(pause->isChecked());
  if (chosen == save) emit SaveImageRequested(1);
  if (chosen == saveDouble) emit SaveImageRequested(2);
  if (chosen == copy) CopyPicture();
  if (chosen == data) emit SaveDataRequested();
}

void GraphView::CopyPicture() const { QGuiApplication::clipboard()->setImage(Picture(1)); }

QImage GraphView::Picture(int scale) const {
  if (scale <= 1 && !image_.isNull() && image_.size() == size()) return image_;
  const int s = scale < 1 ? 1 : scale;
  QImage out(size() * s, kGraphImageFormat);
  out.setDevicePixelRatio(s);
  QPainter painter(&out);
  if (tables_ != nullptr) {
    PaintGraphOn(painter, size(), *tables_, axesOptions_);
  } else {
    QImage blank(size(), kGraphImageFormat);
    blank.fill(Qt::white);
    DrawAxesOnly(blank, axesOptions_);
    painter.drawImage(QRect(QPoint(0, 0), size()), blank);
  }
  painter.end();
  out.setDevicePixelRatio(1);
  return out;
}

bool GraphView::SaveSvg(const QString& path) const {
  QSvgGenerator svg;
  svg.setFileName(path);
  svg.setSize(size());
  svg.setViewBox(QRect(QPoint(0, 0), size()));
  svg.setTitle(windowTitle());
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  if (tables_ != nullptr) {
    PaintGraphOn(painter, size(), *tables_, axesOptions_);
  } else {
    painter.fillRect(rect(), Qt::white);
  }
  return painter.end();
}

GraphPassReport GraphView::GraphPass(Tables& tables, DisplayOptions& options) {
  frozen_ = !options.CurveRefresh;
  if (frozen_) return GraphPassReport{};
  // A new picture each pass, drawn completely before it replaces the shown one.
  QImage next(size(), kGraphImageFormat);
  GraphPassReport report = RenderGraph(next, tables, options);
  if (report.drawn) {
    image_ = std::move(next);
    layout_ = report.layout;
    axesOptions_ = options;
    tables_ = &tables;
    update();
  }
  return report;
}

void GraphView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (!image_.isNull() && image_.size() != size()) {
    if (frozen_) {
      painter.drawImage(rect(), image_);
      layout_.drawn = false;  // stretched: nothing lies where the layout says
      return;
    }
    // Resized between passes: the same graph at the new size, at once.
    QImage again(size(), kGraphImageFormat);
    layout_ = RedrawGraph(again, *tables_, axesOptions_);
    image_ = std::move(again);
  }
  if (!image_.isNull()) {
    painter.drawImage(event->rect(), image_, event->rect());
    return;
  }
  // No pass yet (start-up): the axes of the start-up range on white.
  QImage blank(size(), kGraphImageFormat);
  blank.fill(Qt::white);
  DrawAxesOnly(blank, axesOptions_);
  painter.drawImage(0, 0, blank);
}

void GraphView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit AreaResized();
}

}  // namespace fbg::ui
