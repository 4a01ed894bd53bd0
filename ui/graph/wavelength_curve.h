#pragma once
// A wavelength (or physical-value) curve of the whole-picture multi-sensor
// drawing: sample by sample while a column holds a sample or two, else each
// plot column reduced to its first, lowest, highest and last value and drawn
// straight into the image; and the helpers the other whole-picture curves
// share (the segments through the painter, the x of every sample).
//
// Threads: window thread. The tables are read without a lock.

#include <QPoint>
#include <vector>

#include "core/trend_history.h"
#include "ui/graph/curve_context.h"
#include "ui/graph/curve_polyline.h"

namespace fbg::ui {

// A curve drawn straight into the image, without a polyline.
struct DirectCurve {
  bool used = false;  // false: the curve is in the polyline, to be stroked
  bool any = false;   // a point was drawn: the curve takes a colour
  QPoint pen;         // where the pen stands after the curve (any only)
};

// Draws the polyline through points as its chain of whole segments.
void StrokeCurve(const CurveContext& ctx, int colour, const std::vector<QPoint>& points);

// x of every sample index below count for D samples over the plot.
const std::vector<int>& SampleXs(WholeCurveBuffers& b, int d, const PlotArea& plot, int count);

// One wavelength curve of the multi-sensor drawing. Values outside the range
// are skipped without breaking the line. A curve drawn straight into the
// image says so (used); otherwise its points are in poly, to be stroked.
DirectCurve WavelengthCurve(const CurveContext& ctx, int channel, int sensor,
                            const TrendRowView& row, TrendHistory::Changes changes, int count,
                            int d, PassExtremes& extremes, CurvePolyline& poly, int colour,
                            QPoint pen);

}  // namespace fbg::ui
