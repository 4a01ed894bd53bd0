#include "ui/graph/curve_polyline.h"

namespace fbg::ui {

void CurvePolyline::Begin(QPoint penPosition) {
  pen_ = penPosition;
  points_.clear();
  empty_ = true;
  columnOpen_ = false;
}

void CurvePolyline::Emit(int x, int y) {
  const QPoint p(x, y);
  const size_t n = points_.size();
  if (n > 0 && points_[n - 1] == p) return;
  if (reduce_ && n >= 2) {
    // A point that continues a horizontal or vertical run in the same
    // direction replaces the run's end: an axis-parallel segment covers
    // exactly the pixels of its parts. (Slanted runs are left alone, their
    // pixels depend on the end points.)
    QPoint& b = points_[n - 1];
    const QPoint& a = points_[n - 2];
    const bool horizontal = a.y() == b.y() && b.y() == y && (a.x() < b.x()) == (b.x() < x);
    const bool vertical = a.x() == b.x() && b.x() == x && (a.y() < b.y()) == (b.y() < y);
    if (horizontal || vertical) {
      b = p;
      return;
    }
  }
  points_.push_back(p);
}

void CurvePolyline::FlushColumn() {
  if (!columnOpen_) return;
  Emit(columnX_, firstY_);
  if (firstY_ != minY_ || firstY_ != maxY_ || firstY_ != lastY_) {
    // Go to the extreme nearer to the first point first, so the last point is
    // reached from the far side: fewer points when first or last is an extreme.
    if (lastY_ == minY_) {
      Emit(columnX_, maxY_);
      Emit(columnX_, minY_);
    } else {
      Emit(columnX_, minY_);
      Emit(columnX_, maxY_);
    }
    Emit(columnX_, lastY_);
  }
  columnOpen_ = false;
}

void CurvePolyline::Add(int x, int y, bool moveTo) {
  if (empty_) {
    empty_ = false;
    if (!moveTo) points_.push_back(pen_);
  }
  if (!reduce_) {
    Emit(x, y);
    pen_ = QPoint(x, y);
    return;
  }
  if (columnOpen_ && x == columnX_) {
    if (y < minY_) minY_ = y;
    if (y > maxY_) maxY_ = y;
    lastY_ = y;
  } else {
    FlushColumn();
    columnOpen_ = true;
    columnX_ = x;
    firstY_ = minY_ = maxY_ = lastY_ = y;
  }
  pen_ = QPoint(x, y);
}

void CurvePolyline::AddColumn(int x, int firstY, int minY, int maxY, int lastY, bool moveTo) {
  Add(x, firstY, moveTo);
  if (minY < minY_) minY_ = minY;
  if (maxY > maxY_) maxY_ = maxY;
  lastY_ = lastY;
  if (!reduce_) {
    // Without reduction the column is drawn through its extremes in order.
    Emit(x, minY);
    Emit(x, maxY);
    Emit(x, lastY);
  }
  pen_ = QPoint(x, lastY);
}

const std::vector<QPoint>& CurvePolyline::Finish() {
  if (reduce_) FlushColumn();
  return points_;
}

}  // namespace fbg::ui
