// Zoom and pan of the graph with the mouse and the keys. Every step draws
// the new view at once from the tables as they stand; the window learns the
// view through ViewChanged and draws it on its own passes from then on.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/graph/graph_view.h"
#include "ui/graph/graph_zoom.h"

namespace fbg::ui {
namespace {

// A press that moves less than this (Manhattan, pixels) is a click, not a
// drag; a box thinner than this along one axis keeps that axis's range.
constexpr int kDragThreshold = 4;

QRect PlotRect(const GraphLayout& l) {
  return QRect(l.plot.left, kGraphMargin, l.plot.width + 1, PlotHeight(l.h) + 1);
}

// A point moved into the plot, so that zooming at the legend or a label
// zooms at the plot's nearest edge.
QPointF IntoPlot(const GraphLayout& l, QPointF p) {
  const QRect r = PlotRect(l);
  return QPointF(std::clamp<double>(p.x(), r.left(), r.right()),
                 std::clamp<double>(p.y(), r.top(), r.bottom()));
}

}  // namespace

bool GraphView::CanMoveView() const {
  return (tables_ != nullptr || recordingRows_) && !frozen_ && layout_.plot.width > 0 &&
         PlotHeight(height()) > 0;
}

GraphViewport GraphView::ShownView() const {
  return axesOptions_.View.zoomed ? axesOptions_.View : liveView_;
}

void GraphView::SetView(const GraphViewport& view) {
  if (recordingRows_) {
    SetRecordingView(view);
    return;
  }
  if (!CanMoveView() || view == axesOptions_.View) return;
  axesOptions_.View = view;
  DrawAgain();
  update();
  emit ViewChanged(view);
}

void GraphView::NoteLayout(const GraphLayout& drawn, PlotArea plot) {
  layout_ = drawn;
  layout_.drawn = true;
  layout_.w = width();
  layout_.h = height();
  layout_.plot = plot;
  if (!axesOptions_.View.zoomed && tables_ != nullptr)
    liveView_ = LiveViewport(*tables_, axesOptions_);
}

bool GraphView::ViewKey(const QKeyEvent& event) {
  // + is typed with Shift on many keyboards, and may come from the keypad.
  const Qt::KeyboardModifiers mods = event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  if (mods != Qt::NoModifier && mods != Qt::ControlModifier) return false;
  const bool yAxis = mods == Qt::ControlModifier;
  const int key = event.key();
  if (key == Qt::Key_Home && mods == Qt::NoModifier) {
    SetView(GraphViewport{});
    return true;
  }
  if (!CanMoveView()) return false;
  const PlotArea& plot = layout_.plot;
  const int h = height();
  const GraphViewport from = ShownView();
  const double midX = plot.left + plot.width / 2.0;
  const double midY = kGraphMargin + PlotHeight(h) / 2.0;
  const double stepX = plot.width * kKeyPanFraction;
  const double stepY = PlotHeight(h) * kKeyPanFraction;
  switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus: {
      const double f = key == Qt::Key_Minus ? 1 / kZoomStep : kZoomStep;
      SetView(ZoomedAround(from, plot, h, midX, midY, yAxis ? 1 : f, yAxis ? f : 1, MaxViewSpan()));
      return true;
    }
    // The arrows move the view: right shows later samples, up higher values.
    case Qt::Key_Left:
      SetView(PannedBy(from, plot, h, stepX, 0, MaxViewSpan()));
      return true;
    case Qt::Key_Right:
      SetView(PannedBy(from, plot, h, -stepX, 0, MaxViewSpan()));
      return true;
    case Qt::Key_Up:
      SetView(PannedBy(from, plot, h, 0, stepY, MaxViewSpan()));
      return true;
    case Qt::Key_Down:
      SetView(PannedBy(from, plot, h, 0, -stepY, MaxViewSpan()));
      return true;
    default:
      return false;
  }
}

void GraphView::wheelEvent(QWheelEvent* event) {
  if (!CanMoveView()) return QWidget::wheelEvent(event);
  // Some platforms turn a Shift+wheel into a sideways one.
  const QPoint delta = event->angleDelta();
  const int notches = delta.y() != 0 ? delta.y() : delta.x();
  if (notches == 0) return QWidget::wheelEvent(event);
  const double f = std::pow(kZoomStep, static_cast<double>(notches) / kWheelNotch);
  const Qt::KeyboardModifiers mods = event->modifiers();
  const double fx = mods & Qt::ControlModifier ? 1 : f;
  const double fy = mods & (Qt::ControlModifier | Qt::ShiftModifier) ? f : 1;
  const QPointF at = IntoPlot(layout_, event->position());
  SetView(ZoomedAround(ShownView(), layout_.plot, height(), at.x(), at.y(), fx, fy, MaxViewSpan()));
  event->accept();
}

void GraphView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  pressAt_ = at;
  moved_ = false;
  drag_ = Drag::kNone;
  rightPressed_ = event->button() == Qt::RightButton;
  if (CanMoveView() && PlotRect(layout_).contains(at)) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (event->button() == Qt::LeftButton) drag_ = shift ? Drag::kBox : Drag::kPan;
    if (event->button() == Qt::RightButton) drag_ = Drag::kBox;
    dragFrom_ = ShownView();
  }
  QWidget::mousePressEvent(event);  // the focus, for the keys
  event->accept();
}

void GraphView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // A right press dragged anywhere is no click: no menu at its release.
  if (event->buttons() != Qt::NoButton && (at - pressAt_).manhattanLength() >= kDragThreshold)
    moved_ = true;
  if (drag_ == Drag::kNone || !moved_) return QWidget::mouseMoveEvent(event);
  if (drag_ == Drag::kPan) {
    const QPoint d = at - pressAt_;
    SetView(PannedBy(dragFrom_, layout_.plot, height(), d.x(), d.y(), MaxViewSpan()));
  } else {
    if (band_ == nullptr) band_ = new QRubberBand(QRubberBand::Rectangle, this);
    band_->setGeometry(QRect(pressAt_, at).normalized().intersected(PlotRect(layout_)));
    band_->show();
  }
  event->accept();
}

void GraphView::mouseReleaseEvent(QMouseEvent* event) {
  const Drag drag = drag_;
  drag_ = Drag::kNone;
  if (band_ != nullptr) band_->hide();
  const bool click = !moved_;
  if (drag == Drag::kBox && !click && CanMoveView()) {
    const QPointF a = IntoPlot(layout_, pressAt_);
    const QPointF b = IntoPlot(layout_, event->position());
    GraphViewport v = BoxedView(dragFrom_, layout_.plot, height(), static_cast<int>(a.x()),
                                static_cast<int>(a.y()), static_cast<int>(b.x()),
                                static_cast<int>(b.y()), MaxViewSpan());
    // A box along one axis zooms that axis alone.
    if (std::abs(b.x() - a.x()) < kDragThreshold) {
      v.xFirst = dragFrom_.xFirst;
      v.xLast = dragFrom_.xLast;
    }
    if (std::abs(b.y() - a.y()) < kDragThreshold) {
      v.yMin = dragFrom_.yMin;
      v.yMax = dragFrom_.yMax;
    }
    SetView(Limited(v, MaxViewSpan()));
  }
  if (event->button() == Qt::RightButton && rightPressed_ && click) {
    rightPressed_ = false;
    OpenMenu(event->globalPosition().toPoint());
  }
  event->accept();
}

void GraphView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  SetView(GraphViewport{});
  event->accept();
}

}  // namespace fbg::ui
