#include "ui/graph/single_sensor_curve.h"

#include <algorithm>

#include "ui/graph/frame_curve.h"
#include "ui/graph/history_source.h"
#include "ui/graph/whole_curve_buffers.h"

namespace fbg::ui {
namespace {

// Automatic widening that meets a constant value opens the range downward by
// this much, so the range never becomes empty while drawing.
constexpr float kEqualRangeDrop = 2.0f;

}  // namespace

void DrawSingleSensorCurve(const CurveContext& ctx, int channel, int sensor,
                           PassExtremes& extremes) {
  DisplayOptions& o = ctx.options;
  const Tables& t = ctx.tables;
  const int slot = SensorIndex(channel, sensor);
  const bool spectrum = ctx.quantity.Spectrum();
  HistorySource source =
      spectrum ? HistorySource::Spectrum(t, slot) : HistorySource::Wavelengths(t, slot);
  // A row filled without frames is numbered from 0, as the live strip does.
  if (!spectrum && !source.Framed()) source.Renumber(0);
  const int count = source.Count();
  if (count <= 0) return;
  const int64_t first = source.FirstFrame();
  const int64_t end = source.EndFrame();

  WholeCurveBuffers& b = ctx.whole;
  std::vector<float>& values = b.values;
  values.resize(static_cast<size_t>(count));
  source.Read(first, end, values.data());
  ctx.quantity.Convert(t, channel, sensor, values.data(), count);
  std::vector<RangeFrom>& ranges = b.ranges;
  ranges.assign(1, RangeFrom{first, o.GraphYMin, o.GraphYMax});
  const bool widen = o.AutoRange && !spectrum;
  for (int i = 0; i < count; ++i) {
    const float v = values[static_cast<size_t>(i)];
    if (widen) {
      const float lo = o.GraphYMin;
      const float hi = o.GraphYMax;
      if (v < o.GraphYMin) o.GraphYMin = v;
      if (v > o.GraphYMax) o.GraphYMax = v;
      if (o.GraphYMin == o.GraphYMax) o.GraphYMin = o.GraphYMax - kEqualRangeDrop;
      if (o.GraphYMin != lo || o.GraphYMax != hi) {
        // This sample is drawn in the widened range already.
        if (ranges.back().frame != first + i) ranges.emplace_back();
        ranges.back() = RangeFrom{first + i, o.GraphYMin, o.GraphYMax};
      }
    }
    extremes.Take(v);
  }

  const int w = ctx.plot.width;
  if (w <= 0) return;
  const int64_t frames = std::max(t.TrendRowLengthNow(), 1);
  FrameWindow window =
      spectrum ? FrameWindow::FromZero(frames, w) : FrameWindow::Live(first, end - 1, frames, w);
  // A spectrum longer than the row length runs on past the plot.
  if (spectrum) window.lastColumn = std::max(window.lastColumn, window.columns.ColumnOf(end - 1));
  const int64_t from = std::max(first, window.shownFrom);
  const bool everySample = ctx.drawing == CurveDrawing::kEverySegment;
  CurveSamples s{&source, ctx.quantity, &t, channel, sensor, 0.0f, 0.0f, ctx.h, false, true};
  FrameCurveBuffers& fb = b.frames;
  ReducedCurve& joined = fb.joined;
  joined.n = 0;
  joined.samples = 0;
  joined.firstSkipped = false;
  const ReducedCurve* drawn = &joined;
  for (size_t k = 0; k < ranges.size(); ++k) {
    const int64_t pieceFrom = std::max(from, ranges[k].frame);
    const int64_t pieceTo = k + 1 < ranges.size() ? ranges[k + 1].frame : end;
    if (pieceFrom >= pieceTo) continue;
    s.ymin = ranges[k].ymin;
    s.ymax = ranges[k].ymax;
    const ReducedCurve& piece = ReduceInWindow(fb, s, window, pieceFrom, pieceTo, everySample);
    if (ranges.size() == 1) {
      drawn = &piece;  // one range: no copy
    } else {
      AppendReduced(joined, piece);
    }
  }
  DrawReduced(ctx, *drawn, WindowClip(ctx.plot, window, ctx.h, spectrum), 0, fb);
}

}  // namespace fbg::ui
