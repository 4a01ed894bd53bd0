#include "ui/graph/graph_curves.h"

#include <QLine>
#include <algorithm>
#include <vector>

#include "core/physical_value.h"
#include "ui/graph/curve_polyline.h"
#include "ui/graph/curve_quantity.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_style.h"
#include "ui/graph/graph_zoom.h"
#include "ui/graph/graph_zoom_curve.h"
#include "ui/graph/history_source.h"
#include "ui/graph/wavelength_curve.h"
#include "ui/graph/whole_curve_buffers.h"

namespace fbg::ui {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
// Spectra stop this many samples before GraphXSpan, which is the longest
// spectrum plus this margin.
constexpr int kSpectrumSpanMargin = 10;
// Automatic widening that meets a constant value opens the range downward by
// this much, so the range never becomes empty while drawing.
constexpr float kEqualRangeDrop = 2.0f;

// One spectrum of the multi-sensor drawing: nothing is skipped.
void SpectrumCurve(const CurveContext& ctx, const TrendRowView& row, int count, int d,
                   CurvePolyline& poly) {
  const float ymin = ctx.options.GraphYMin;
  const float ymax = ctx.options.GraphYMax;
  const std::vector<int>& xs = SampleXs(ctx.whole, d, ctx.plot, count);
  std::vector<float>& values = ctx.whole.values;
  std::vector<int>& ys = ctx.whole.ys;
  values.resize(count);
  ys.resize(count);
  for (int i = 0; i < count; ++i) values[i] = row.At(i);
  ValuesToY(values.data(), ys.data(), count, ymin, ymax, ctx.h);
  for (int i = 0; i < count; ++i) poly.Add(xs[i], ys[i], i == 0);
}

// A curve of a zoomed view: every sample of the row, spectra too, clipped
// to the plot; no curve continues from where the one before it ended.
DirectCurve ZoomedCurve(const CurveContext& ctx, int channel, int sensor, int colour, QPoint pen) {
  const int slot = SensorIndex(channel, sensor);
  const HistorySource source = ctx.quantity.Spectrum()
                                   ? HistorySource::Spectrum(ctx.tables, slot)
                                   : HistorySource::Wavelengths(ctx.tables, slot);
  ZoomedRow z;
  z.source = &source;
  z.channel = channel;
  z.sensor = sensor;
  z.quantity = ctx.quantity;
  DirectCurve out;
  out.used = true;
  out.pen = pen;
  out.any = DrawZoomedCurve(ctx, colour, z);
  return out;
}

int ComputeXSpan(const Tables& t, bool spectrum) {
  // Wavelengths: the readings across the plot, the row length.
  if (!spectrum) return t.TrendRowLengthNow();
  int span = 0;
  if (spectrum) {
    for (int c = 0; c < kChannelCount; ++c) {
      if (!t.ChannelPresent[c].load(kRelaxed)) continue;
      for (int s = 0; s < kSensorsPerChannel; ++s) {
        const int r = SensorIndex(c, s);
        if (!t.sensors.SensorPresent[r].load(kRelaxed)) continue;
        const int32_t last = t.trend.TrendLast(r);
        if (last > span) span = last + kSpectrumSpanMargin;
      }
    }
  }
  return span > 0 ? span : kTrendRowCapacity;
}

}  // namespace

void DrawSingleSensor(const CurveContext& ctx, PassExtremes& extremes,
                      std::vector<LegendEntry>& legend) {
  DisplayOptions& o = ctx.options;
  const int c = ClampChannel(o.SelectedChannel);
  const int s = ClampSensor(o.SelectedSensor);
  const int r = SensorIndex(c, s);
  const TrendRowView row = ctx.tables.trend.Row(r);
  if (row.last < 0) return;
  if (o.View.zoomed) {
    ZoomedCurve(ctx, c, s, 0, QPoint());
    o.GraphXSpan = ctx.tables.TrendRowLengthNow();
    legend.push_back(LegendEntry{0, c, s});
    return;
  }
  // A spectrum row publishes its sample count, a wavelength row its newest index.
  const bool spectrum = ctx.quantity.Spectrum();
  const int last = std::min<int32_t>(spectrum ? row.last - 1 : row.last, kTrendRowCapacity - 1);
  const int n = ctx.tables.TrendRowLengthNow();
  if (o.CurveHidden[r]) {  // switched off from its legend line: named, not drawn
    o.GraphXSpan = n;
    legend.push_back(LegendEntry{0, c, s, true});
    return;
  }
  const bool widen = o.AutoRange && !spectrum;
  const int axis = AxisY(ctx.h);

  CurvePolyline poly(ctx.drawing == CurveDrawing::kPerColumn);
  poly.Begin(QPoint(0, 0));
  extremes.fresh = true;
  for (int i = 0; i <= last; ++i) {
    float v = row.At(i);
    ctx.quantity.Convert(ctx.tables, c, s, &v, 1);
    if (widen) {
      // Later points of this pass already use the widened range.
      if (v < o.GraphYMin) o.GraphYMin = v;
      if (v > o.GraphYMax) o.GraphYMax = v;
      if (o.GraphYMin == o.GraphYMax) o.GraphYMin = o.GraphYMax - kEqualRangeDrop;
    }
    const int y = v == 0.0f ? axis : ValueToY(v, o.GraphYMin, o.GraphYMax, ctx.h);
    poly.Add(SampleToX(i, n, ctx.plot), y, i == 0);
    extremes.Take(v);
  }
  StrokeCurve(ctx, 0, poly.Finish());
  // The X labels count the samples across the plot, as the curve is laid out.
  o.GraphXSpan = n;
  // Named with its sensor in spectrum mode too.
  legend.push_back(LegendEntry{0, c, s});
}

void DrawMultiSensor(const CurveContext& ctx, PassExtremes& extremes,
                     std::vector<LegendEntry>& legend) {
  const Tables& t = ctx.tables;
  DisplayOptions& o = ctx.options;
  o.GraphXSpan = ComputeXSpan(t, ctx.quantity.Spectrum());
  const int n = t.TrendRowLengthNow();

  int colour = 0;
  extremes.fresh = true;
  // The pen starts each pass at the picture's top-left corner.
  QPoint pen(0, 0);
  CurvePolyline poly(ctx.drawing == CurveDrawing::kPerColumn);

  for (int c = 0; c < kChannelCount; ++c) {
    if (!t.ChannelPresent[c].load(kRelaxed) || !o.ChannelShown[c]) continue;
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      const int r = SensorIndex(c, s);
      if (!t.sensors.SensorPresent[r].load(kRelaxed)) continue;
      if (o.CurveHidden[r]) {
        // Switched off from its legend line: named and keeping its colour,
        // so that the other curves keep theirs, but not drawn or ranged.
        if (!t.trend.Row(r).Empty()) {
          legend.push_back(LegendEntry{colour, c, s, true});
          colour = (colour + 1) % kCurveColourCount;
        }
        continue;
      }
      poly.Begin(pen);
      DirectCurve direct;
      // Counted before the row is read: the summaries then never take the
      // row for older than it is.
      const TrendHistory::Changes changes = t.trend.RowChanges(r);
      const TrendRowView row = t.trend.Row(r);
      if (o.View.zoomed) {
        direct = ZoomedCurve(ctx, c, s, colour, pen);
      } else if (row.last >= 0) {
        if (ctx.quantity.Spectrum()) {
          const int count = std::clamp<int>(std::min(row.last, o.GraphXSpan - kSpectrumSpanMargin),
                                            0, kTrendRowCapacity);
          SpectrumCurve(ctx, row, count, o.GraphXSpan, poly);
        } else {
          const int count = std::min<int32_t>(row.last + 1, kTrendRowCapacity);
          direct = WavelengthCurve(ctx, c, s, row, changes, count, n, extremes, poly, colour, pen);
        }
      }
      bool any = direct.any;
      if (direct.used) {
        if (any) pen = direct.pen;
      } else {
        const std::vector<QPoint>& points = poly.Finish();
        any = !poly.Empty();
        if (any) {
          StrokeCurve(ctx, colour, points);
          pen = poly.PenPosition();
        }
      }
      // Only a drawn curve is named, and takes its colour; one that drew
      // nothing (out of range) leaves its colour to the next.
      if (any) {
        legend.push_back(LegendEntry{colour, c, s});
        colour = (colour + 1) % kCurveColourCount;
      }
    }
  }
}

}  // namespace fbg::ui
