/*
 * Lays a curve's frames out in a FrameWindow's columns and draws the result. ReduceInWindow builds
 * the column boundaries and plot x positions in FrameCurveBuffers and hands them to its
 * CurveColumns. The ReducedCurve it returns lives in that reducer and is reset by the reducer's
 * next call. It can be joined with other pieces through AppendReduced, then DrawReduced rasterizes
 * it into pixels or painter lines, clipped to WindowClip's rectangle.
 */
#include "ui/graph/frame_curve.h"

#include <QPainter>
#include <algorithm>

#include "ui/graph/graph_style.h"

namespace fbg::ui {
namespace {

// Wider than any picture: a clip to the picture's own right edge.
constexpr int kBeyondAnyPicture = 1 << 20;

}  // namespace

const ReducedCurve& ReduceInWindow(FrameCurveBuffers& b, const CurveSamples& s,
                                   const FrameWindow& window, int64_t from, int64_t to,
                                   bool everySample) {
  const FrameColumns& fc = window.columns;
  // Nothing right of the plot's last column is drawn: the frames stop there.
  to = std::min(to, fc.FirstFrame(window.lastColumn + 1));
  // An empty range still goes through the reducer with n 0, so the caller gets the reducer's own
  // curve, reset to no columns.
  if (from >= to) {
    b.starts.assign(1, from);
    return b.reducer.Reduce(s, b.starts.data(), b.xs.data(), 0);
  }
  // The first boundary is from itself, not its column's first frame, so a partial column holds
  // only the frames asked for. For example, with D 10 and W 4, columns start at 0, 3, 5, 8 and 10;
  // from 4 and to 9 give c0 1, n 3 and starts {4, 5, 8, 9}.
  const int64_t c0 = fc.ColumnOf(from);
  const int n = static_cast<int>(fc.ColumnOf(to - 1) - c0 + 1);
  b.starts.resize(static_cast<size_t>(n) + 1);
  b.xs.resize(static_cast<size_t>(n));
  b.starts[0] = from;
  for (int k = 1; k < n; ++k) b.starts[k] = fc.FirstFrame(c0 + k);
  b.starts[n] = to;
  // The x of a column is its offset from the window's left column, which lands at plot x 0.
  for (int k = 0; k < n; ++k) b.xs[k] = static_cast<int>(c0 + k - window.leftColumn);
  return b.reducer.Reduce(s, b.starts.data(), b.xs.data(), n, everySample);
}

void AppendReduced(ReducedCurve& into, const ReducedCurve& r) {
  if (r.n == 0) return;
  // Only the first non-empty piece decides whether the joined curve's first sample was left out.
  if (into.n == 0) into.firstSkipped = r.firstSkipped;
  // The vectors may hold more than n entries, as a reducer's do after dropping columns, so they
  // are cut to n before r's entries follow.
  into.x.resize(static_cast<size_t>(into.n));
  into.rows.resize(4 * static_cast<size_t>(into.n));
  into.x.insert(into.x.end(), r.x.begin(), r.x.begin() + r.n);
  into.rows.insert(into.rows.end(), r.rows.begin(), r.rows.begin() + 4 * r.n);
  into.n += r.n;
  into.samples = std::min(into.samples + r.samples, 2);
}

QRect WindowClip(const PlotArea& plot, const FrameWindow& window, int h, bool toEdge) {
  // The left edge skips the window's empty column, firstColumn - leftColumn plot columns in.
  const int first = plot.left + static_cast<int>(window.firstColumn - window.leftColumn);
  const int last = plot.left + (toEdge ? kBeyondAnyPicture : plot.width - 1);
  return QRect(QPoint(first, 0), QPoint(last, h - 1));
}

CurveEnds DrawReduced(QPainter& painter, const PixelTarget& pixels, const PlotArea& plot,
                      const ReducedCurve& r, const QRect& clip, int colour,
                      std::vector<QLine>& lines) {
  if (pixels.bits != nullptr) {
    // The clip is cut to the image's size before it reaches the sink.
    const QRect inside = clip.intersected(QRect(0, 0, pixels.w, pixels.h));
    if (inside.isEmpty()) {
      // Nothing of it is seen; where it lies still counts.
      lines.clear();
      LinesSink unseen{lines, plot.left, kGraphMargin};
      return RasterCurve(r, unseen);
    }
    ImageSink sink(pixels, plot.left, kGraphMargin, inside, CurveColours()[colour].rgb());
    return RasterCurve(r, sink);
  }
  lines.clear();
  LinesSink sink{lines, plot.left, kGraphMargin};
  const CurveEnds ends = RasterCurve(r, sink);
  if (!lines.empty()) {
    // save and restore keep this curve's clip and pen from outlasting it on the caller's painter.
    painter.save();
    painter.setClipRect(clip);
    painter.setPen(ThinPen(CurveColours()[colour]));
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    painter.restore();
  }
  return ends;
}

CurveEnds DrawReduced(const CurveContext& ctx, const ReducedCurve& r, const QRect& clip, int colour,
                      FrameCurveBuffers& b) {
  return DrawReduced(ctx.painter, ctx.pixels, ctx.plot, r, clip, colour, b.lines);
}

}  // namespace fbg::ui
