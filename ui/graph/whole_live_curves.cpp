/*
 * Draws the live multi-sensor curves of a whole picture in one of two ways. With pixels, the strip
 * is forgotten, drawn in full into its own layer, and the layer is copied over the picture.
 * Without pixels, its lines go through the painter. Either way the pass's joins are copied into
 * the buffers, which DrawLiveJoins later draws and empties, so it must follow DrawLiveCurves. The
 * pass also supplies the extremes and the legend.
 */
#include "ui/graph/whole_live_curves.h"

#include <QPainter>

#include "ui/graph/graph_style.h"
#include "ui/graph/live_strip.h"
#include "ui/graph/whole_curve_buffers.h"

namespace fbg::ui {
namespace {

// The layer's curves written over the picture's pixels at the plot.
void LayerOnto(const StripLayer& layer, const PixelTarget& t, int left, int top) {
  // Layer row y lands on picture row top + y; rows and columns falling off the picture are
  // skipped, so a layer larger than the picture is clipped instead of written out of bounds.
  for (int y = 0; y < layer.Rows(); ++y) {
    const int py = top + y;
    if (py < 0 || py >= t.h) continue;
    QRgb* row = t.Row(py);
    for (int x = 0; x < layer.Columns(); ++x) {
      const int px = left + x;
      if (px < 0 || px >= t.w) continue;
      const uint32_t colour = layer.At(x, y);
      // A layer pixel of 0 leaves the picture's pixel as it is; only non-zero layer pixels replace
      // it.
      if (colour != 0) row[px] = colour;
    }
  }
}

// The curves as lines, clipped to the columns the live picture draws.
void PaintLines(QPainter& painter, const LivePass& p, const PlotArea& plot, int h) {
  painter.save();
  // The clip keeps the lines to the columns the live picture draws, from p.firstX to the plot's
  // right edge, and to the plot's rows below the margin.
  painter.setClipRect(QRect(p.firstX, kGraphMargin, plot.Right() - p.firstX, PlotHeight(h) + 1));
  // Lines are taken in runs of equal colour, so each run costs one pen change and one drawLines
  // call; k jumps to the run's end.
  for (size_t k = 0; k < p.lines.size();) {
    size_t end = k;
    while (end < p.lines.size() && p.lineColours[end] == p.lineColours[k]) ++end;
    painter.setPen(ThinPen(CurveColours()[p.lineColours[k]]));
    painter.drawLines(p.lines.data() + k, static_cast<int>(end - k));
    k = end;
  }
  painter.restore();
}

}  // namespace

void DrawLiveCurves(const CurveContext& ctx, PassExtremes& extremes,
                    std::vector<LegendEntry>& legend) {
  WholeCurveBuffers& b = ctx.whole;
  const DisplayOptions& o = ctx.options;
  const LivePass* pass = nullptr;
  if (ctx.pixels.bits != nullptr) {
    // Forgotten first, so the strip draws everything from the rows instead of building on an
    // earlier pass.
    b.strip.Forget();
    pass = &b.strip.Draw(ctx.tables, o, ctx.plot, ctx.h, ctx.quantity, o.AutoRange, b.layer,
                         ctx.drawing == CurveDrawing::kEverySegment);
    LayerOnto(b.layer, ctx.pixels, ctx.plot.left, kGraphMargin);
  } else {
    pass = &b.strip.DrawLines(ctx.tables, o, ctx.plot, ctx.h, ctx.quantity, o.AutoRange);
    PaintLines(ctx.painter, *pass, ctx.plot, ctx.h);
  }
  // Kept here because the joins are drawn later, over the axes, by DrawLiveJoins.
  b.joins.assign(pass->joins.begin(), pass->joins.end());
  b.joinColours.assign(pass->joinColours.begin(), pass->joinColours.end());
  // Only a pass that drew something has lo and hi to give.
  if (pass->any) {
    extremes.Take(pass->lo);
    extremes.Take(pass->hi);
  }
  legend.assign(pass->legend.begin(), pass->legend.end());
}

void DrawLiveJoins(QPainter& painter, WholeCurveBuffers& whole) {
  for (size_t k = 0; k < whole.joins.size(); ++k) {
    painter.setPen(ThinPen(CurveColours()[whole.joinColours[k]]));
    painter.drawLine(whole.joins[k]);
  }
  // Emptied after drawing, so a second call draws nothing until the next DrawLiveCurves.
  whole.joins.clear();
  whole.joinColours.clear();
}

}  // namespace fbg::ui
