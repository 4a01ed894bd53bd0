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
#include "ui/graph/graph_recording.h"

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
  pointer_ = new GraphPointer(this, this);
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
  if (ViewKey(*event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void GraphView::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  // A right click opens the menu when the button is released without a drag
  // (a right drag draws a zoom box); X11 reports the click at the press.
  if (event->reason() == QContextMenuEvent::Mouse) return;
  OpenMenu(event->globalPos());
}

void GraphView::OpenMenu(const QPoint& globalPos) {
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
  menu.addSeparator();
  QAction* applyRange = menu.addAction(tr("应用视图范围"));
  applyRange->setEnabled(View().zoomed);
  QAction* live = menu.addAction(tr("实时视图"));
  live->setShortcut(QKeySequence(Qt::Key_Home));
  live->setEnabled(View().zoomed);
  QAction* chosen = menu.exec(globalPos);
  if (chosen == applyRange) emit ApplyViewRangeRequested(View().yMin, View().yMax);
  if (chosen == live) SetView(GraphViewport{});
  if (chosen == pause) SetDisplayPaused(pause->isChecked());
  if (chosen == save) emit SaveImageRequested(1);
  if (chosen == saveDouble) emit SaveImageRequested(2);
  if (chosen == copy) CopyPicture();
  if (chosen == data) emit SaveDataRequested();
}

void GraphView::CopyPicture() const { QGuiApplication::clipboard()->setImage(Picture(1)); }

QImage GraphView::Picture(int scale) const {
  const QImage& image = picture_.Image();
  if (scale <= 1 && !image.isNull() && image.size() == size()) return image;
  if (recordingRows_) return RecordingPicture(scale);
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
  if (recordingRows_) {
    painter.fillRect(rect(), Qt::white);
    ZoomedCurveBuffers zoomed;
    WholeCurveBuffers whole;
    PaintRecordingGraph(painter, PixelTarget{}, size(), *recordingRows_, axesOptions_, zoomed,
                        whole);
  } else if (tables_ != nullptr) {
    PaintGraphOn(painter, size(), *tables_, axesOptions_);
  } else {
    painter.fillRect(rect(), Qt::white);
  }
  return painter.end();
}

GraphPassReport GraphView::GraphPass(Tables& tables, DisplayOptions& options) {
  frozen_ = !options.CurveRefresh;
  if (frozen_) return GraphPassReport{};
  if (recordingRows_) {
    // A recording is shown: the tables wait for the return to live.
    tables_ = &tables;
    return RecordingPass(options);
  }
  // The picture is brought up to date completely before the area shows it.
  GraphPassReport report = picture_.Pass(tables, options, size());
  if (report.drawn) {
    axesOptions_ = options;
    tables_ = &tables;
    NoteLayout(report.layout, report.plot);
    // Only what the pass changed is copied to the screen: while the curves
    // scroll, the axes, labels and legend stay as they are.
    update(picture_.LastChanged());
  }
  return report;
}

void GraphView::DrawAgain() {
  if (recordingRows_) {
    DrawRecording();
    return;
  }
  const GraphLayout drawn = picture_.Redraw(*tables_, axesOptions_, size());
  NoteLayout(drawn, drawn.plot);
}

void GraphView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (!picture_.Image().isNull() && picture_.Image().size() != size()) {
    if (frozen_) {
      painter.drawImage(rect(), picture_.Image());
      layout_.drawn = false;  // stretched: nothing lies where the layout says
      return;
    }
    // Resized between passes: the same graph at the new size, at once.
    DrawAgain();
  }
  if (!picture_.Image().isNull()) {
    // Rect by rect: a steady pass asks for a few bands of rows, and each is
    // a plain copy of its pixels.
    for (const QRect& part : event->region()) painter.drawImage(part, picture_.Image(), part);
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
