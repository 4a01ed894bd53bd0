#include "ui/graph/graph_zoom_curve.h"

#include <QLine>
#include <algorithm>
#include <memory>
#include <vector>

#include "ui/graph/curve_columns.h"
#include "ui/graph/frame_curve.h"
#include "ui/graph/graph_zoom.h"

namespace fbg::ui {

struct ZoomedCurveBuffers::Parts {
  // First sample of every plot column of forView (and of the column after
  // the last): the same for every row of a pass, kept until the view or
  // the plot change.
  std::vector<int64_t> columnStarts;
  ZoomedX forView{PlotArea{-1, -1}, 0.0, 0.0};
  // The entries one curve is reduced in: the sample before the view, the
  // plot's columns, the sample after it.
  std::vector<int64_t> starts;
  std::vector<int> xs;
  // What they were laid out for: the rows of a pass mostly share their
  // frames, so the next curve takes them as they are.
  struct LaidOut {
    ZoomedX view{PlotArea{-1, -1}, 0.0, 0.0};
    int64_t from = 0, to = 0, firstVisible = 0, endVisible = 0;
    bool everySample = false;
    bool operator==(const LaidOut& o) const {
      return view.plot == o.view.plot && view.first == o.view.first && view.span == o.view.span &&
             from == o.from && to == o.to && firstVisible == o.firstVisible &&
             endVisible == o.endVisible && everySample == o.everySample;
    }
  };
  LaidOut laidOut;
  CurveColumns reducer;
  std::vector<QLine> lines;  // of the curve being drawn, for a painter
};

ZoomedCurveBuffers::ZoomedCurveBuffers() : parts_(std::make_unique<Parts>()) {}
ZoomedCurveBuffers::~ZoomedCurveBuffers() = default;

namespace {

using Buffers = ZoomedCurveBuffers::Parts;

// A view of up to this many samples per column finds its columns' first
// samples by walking its samples (one X each) rather than by a search per
// column (a few X each).
constexpr double kWalkedSamplesPerColumn = 8;

const std::vector<int64_t>& ColumnStarts(Buffers& b, const ZoomedX& zx) {
  if (b.forView.plot != zx.plot || b.forView.first != zx.first || b.forView.span != zx.span) {
    const int columns = zx.plot.width + 2;
    b.columnStarts.resize(static_cast<size_t>(columns));
    int64_t* starts = b.columnStarts.data();
    if (zx.span > 0 && zx.span <= kWalkedSamplesPerColumn * zx.plot.width) {
      // X is non-decreasing: column c's first sample is the first one at or
      // after the previous column's whose x reaches it.
      int64_t s = zx.FirstSampleAt(zx.plot.left);
      int xs = zx.X(s);
      starts[0] = s;
      for (int c = 1; c < columns; ++c) {
        while (xs < zx.plot.left + c) xs = zx.X(++s);
        starts[c] = s;
      }
    } else {
      for (int c = 0; c < columns; ++c) starts[c] = zx.FirstSampleAt(zx.plot.left + c);
    }
    b.forView = zx;
  }
  return b.columnStarts;
}

// The entries of a view of frames from .. to - 1 (one before the first
// visible, one after the last): the sample before the view at its own x,
// the plot's columns 0 .. width, the sample after at its own x. Every
// sample its own entry for the reference drawing.
int LayOutEntries(Buffers& b, const ZoomedX& zx, int64_t from, int64_t to, int64_t firstVisible,
                  int64_t endVisible, bool everySample) {
  const Buffers::LaidOut key{zx, from, to, firstVisible, endVisible, everySample};
  if (key == b.laidOut) return static_cast<int>(b.xs.size());
  b.laidOut = key;
  std::vector<int64_t>& starts = b.starts;
  std::vector<int>& xs = b.xs;
  starts.clear();
  xs.clear();
  const int left = zx.plot.left;
  const std::vector<int64_t>& columns = ColumnStarts(b, zx);
  if (everySample) {
    // x from the columns' first samples, walked along with the samples,
    // instead of a division per sample; outside the plot from the mapping.
    const int64_t* start = columns.data();
    const int64_t end = columns.back();
    int c = 0;
    starts.resize(static_cast<size_t>(to - from) + 1);
    xs.resize(static_cast<size_t>(to - from));
    for (int64_t f = from; f < to; ++f) {
      int x;
      if (f < start[0] || f >= end) {
        x = zx.X(f) - left;
      } else {
        while (start[c + 1] <= f) ++c;
        x = c;
      }
      starts[f - from] = f;
      xs[f - from] = x;
    }
    starts.back() = to;
    return static_cast<int>(xs.size());
  }
  if (from < firstVisible) {
    starts.push_back(from);
    xs.push_back(zx.X(from) - left);
  }
  for (int c = 0; c <= zx.plot.width; ++c) {
    starts.push_back(std::clamp(columns[c], firstVisible, endVisible));
    xs.push_back(c);
  }
  starts.push_back(std::clamp(columns[zx.plot.width + 1], firstVisible, endVisible));
  if (to > endVisible) {
    xs.push_back(zx.X(endVisible) - left);
    starts.push_back(to);
  }
  return static_cast<int>(xs.size());
}

}  // namespace

QRect ZoomedClip(const PlotArea& plot, int w, int h) {
  const QRect rect(plot.left, kGraphMargin, plot.width + 1, PlotHeight(h) + 1);
  return rect.intersected(QRect(0, 0, w, h));
}

bool DrawZoomedCurve(const CurveContext& ctx, int colour, const ZoomedRow& row) {
  const ZoomedTarget target{ctx.painter,      ctx.pixels,  ctx.plot,   ctx.h,
                            ctx.options.View, ctx.drawing, ctx.zoomed, &ctx.tables};
  return DrawZoomedCurve(target, colour, row);
}

bool DrawZoomedCurve(const ZoomedTarget& ctx, int colour, const ZoomedRow& zr) {
  if (zr.source == nullptr || zr.source->Count() <= 0) return false;
  const SampleSource& source = *zr.source;
  const GraphViewport& v = ctx.view;
  const int w = ctx.pixels.bits != nullptr ? ctx.pixels.w : ctx.plot.Right() + 1;
  const QRect clip = ZoomedClip(ctx.plot, w, ctx.h);
  if (clip.isEmpty() || ctx.plot.width <= 0) return true;
  const ZoomedX zx{ctx.plot, v.xFirst, v.xLast - v.xFirst};
  auto inRow = [&](int64_t f) { return std::clamp(f, source.FirstFrame(), source.EndFrame()); };
  const int64_t firstVisible = inRow(zx.FirstSampleAt(ctx.plot.left));
  const int64_t endVisible = inRow(zx.FirstSampleAt(ctx.plot.Right() + 1));
  const int64_t from = std::max(firstVisible - 1, source.FirstFrame());
  const int64_t to = std::min(endVisible + 1, source.EndFrame());
  if (to - from < 2) return true;  // no segment reaches the view
  Buffers& b = ctx.zoomed.parts();
  // A view of no more samples than columns: each sample at its own x.
  const bool everySample =
      ctx.drawing == CurveDrawing::kEverySegment || to - from <= ctx.plot.width + 1;
  const int n = LayOutEntries(b, zx, from, to, firstVisible, endVisible, everySample);
  const CurveSamples samples{&source, zr.quantity, ctx.tables, zr.channel, zr.sensor,
                             v.yMin,  v.yMax,      ctx.h,      false};
  const ReducedCurve& reduced = b.reducer.Reduce(samples, b.starts.data(), b.xs.data(), n);
  DrawReduced(ctx.painter, ctx.pixels, ctx.plot, reduced, clip, colour, b.lines);
  return true;
}

}  // namespace fbg::ui
