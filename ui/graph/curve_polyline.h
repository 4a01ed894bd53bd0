#pragma once
// The points of one curve as a single polyline, optionally reduced per pixel
// column: a run of points in one column becomes its first, lowest, highest
// and last point. The segments inside a column are vertical, so their union
// is the span between the extremes either way, and the segments between
// columns join the same last and first points: the reduced polyline sets the
// same pixels as the full one with at most four points per column.
//
// The reduced polyline also joins horizontal and vertical runs into one
// segment. A point equal to the one before it is dropped in both modes: a zero-length
// segment sets no pixel of its own, and at the end of a polyline it would make
// the raster engine leave out the end cap's pixel.
//
// Pure, any thread.

#include <QPoint>
#include <vector>

namespace fbg::ui {

class CurvePolyline {
 public:
  explicit CurvePolyline(bool reducePerColumn) : reduce_(reducePerColumn) {}

  // Starts a curve with the pen at penPosition (where the previous curve, or
  // the start of the pass, left it).
  void Begin(QPoint penPosition);
  // Adds a point. moveTo starts the curve there (the curve's sample 0 was
  // drawn); otherwise the point is joined to the previous one, or to the pen
  // position for the curve's first point.
  void Add(int x, int y, bool moveTo);
  // Adds a whole column at once, from values already reduced by the caller:
  // first, lowest-y, highest-y and last point of x (in the order first, then
  // the extremes, then last).
  void AddColumn(int x, int firstY, int minY, int maxY, int lastY, bool moveTo);

  // Ends the curve: the points to draw (fewer than 2 draw nothing).
  const std::vector<QPoint>& Finish();
  // True when no point was added since Begin.
  bool Empty() const { return empty_; }
  // Where the pen stands after the curve.
  QPoint PenPosition() const { return pen_; }

 private:
  void Emit(int x, int y);
  void FlushColumn();

  bool reduce_;
  bool empty_ = true;
  QPoint pen_;
  std::vector<QPoint> points_;  // keeps its capacity from curve to curve
  // The column being collected (reduce_ only).
  bool columnOpen_ = false;
  int columnX_ = 0;
  int firstY_ = 0;
  int minY_ = 0;
  int maxY_ = 0;
  int lastY_ = 0;
};

}  // namespace fbg::ui
