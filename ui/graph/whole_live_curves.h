#pragma once
// The live multi-sensor curves in a picture drawn whole (an area too small
// for the kept picture, a picture other than the view's, the every-sample
// reference, a scaled picture or an SVG): the live strip's frame columns,
// reducer and raster, drawn in full. Into the picture's pixels through a
// layer of its own, so the pixels are those of the kept picture; on a
// painter without pixels of its own as lines (LiveStrip::DrawLines).
//
// Threads: window thread. The tables are read without a lock.

#include <QPainter>
#include <vector>

#include "ui/graph/curve_context.h"
#include "ui/graph/graph_legend.h"

namespace fbg::ui {

// Draws the curves, names the drawn ones in legend (replaced) and takes
// every value of the drawn rows into extremes when automatic ranging is on.
// The lines from one curve's end to the next one's first point are kept
// for DrawLiveJoins.
void DrawLiveCurves(const CurveContext& ctx, PassExtremes& extremes,
                    std::vector<LegendEntry>& legend);

// The joins of the last DrawLiveCurves with these buffers (none: nothing),
// drawn over the axes and legend as the kept picture draws them.
void DrawLiveJoins(QPainter& painter, WholeCurveBuffers& whole);

}  // namespace fbg::ui
