#include "ui/graph/graph_curves.h"

#include <algorithm>
#include <vector>

#include "ui/graph/curve_quantity.h"
#include "ui/graph/frame_curve.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_style.h"
#include "ui/graph/graph_zoom.h"
#include "ui/graph/graph_zoom_curve.h"
#include "ui/graph/history_source.h"
#include "ui/graph/shown_curves.h"
#include "ui/graph/single_sensor_curve.h"
#include "ui/graph/whole_curve_buffers.h"
#include "ui/graph/whole_live_curves.h"

namespace fbg::ui {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
// Spectra stop this many samples before GraphXSpan, which is the longest
// spectrum plus this margin.
constexpr int kSpectrumSpanMargin = 10;

// A curve drawn by the pipeline: whether it drew a point (then it takes a
// colour) and where the pen stands after it.
struct DirectCurve {
  bool used = false;
  bool any = false;
  QPoint pen;
};

// One spectrum of the multi-sensor drawing: samples 0 .. count - 1 by index,
// D across the plot; nothing is skipped.
DirectCurve SpectrumCurve(const CurveContext& ctx, int channel, int sensor, int count, int d,
                          int colour) {
  DirectCurve out;
  out.used = true;
  out.any = count > 0;
  if (ctx.plot.width <= 0) return out;
  const HistorySource source = HistorySource::Spectrum(ctx.tables, SensorIndex(channel, sensor));
  const FrameWindow window = FrameWindow::FromZero(d, ctx.plot.width);
  const CurveSamples s{&source, ctx.quantity,          &ctx.tables,           channel,
                       sensor,  ctx.options.GraphYMin, ctx.options.GraphYMax, ctx.h,
                       false};
  FrameCurveBuffers& b = ctx.whole.frames;
  const ReducedCurve& r =
      ReduceInWindow(b, s, window, 0, count, ctx.drawing == CurveDrawing::kEverySegment);
  DrawReduced(ctx, r, WindowClip(ctx.plot, window, ctx.h, true), colour, b);
  return out;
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
  const int n = ctx.tables.TrendRowLengthNow();
  if (o.CurveHidden[r]) {  // switched off from its legend line: named, not drawn
    o.GraphXSpan = n;
    legend.push_back(LegendEntry{0, c, s, true});
    return;
  }
  extremes.fresh = true;
  DrawSingleSensorCurve(ctx, c, s, extremes);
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
  extremes.fresh = true;
  if (!o.View.zoomed && !ctx.quantity.Spectrum()) {
    DrawLiveCurves(ctx, extremes, legend);
    return;
  }

  int colour = 0;
  std::vector<ShownCurve>& curves = ctx.whole.curves;
  ListShownCurves(t, o, curves);
  for (const ShownCurve& curve : curves) {
    const int c = curve.channel;
    const int s = curve.sensor;
    const TrendRowView row = t.trend.Row(curve.slot);
    if (curve.hidden) {
      // Switched off from its legend line: named and keeping its colour,
      // so that the other curves keep theirs, but not drawn or ranged.
      if (!row.Empty()) {
        legend.push_back(LegendEntry{colour, c, s, true});
        colour = (colour + 1) % kCurveColourCount;
      }
      continue;
    }
    DirectCurve direct;
    if (o.View.zoomed) {
      direct = ZoomedCurve(ctx, c, s, colour, QPoint());
    } else if (row.last >= 0) {
      const int count = std::clamp<int>(std::min(row.last, o.GraphXSpan - kSpectrumSpanMargin), 0,
                                        kTrendRowCapacity);
      direct = SpectrumCurve(ctx, c, s, count, o.GraphXSpan, colour);
    }
    // Only a drawn curve is named, and takes its colour; one that drew
    // nothing leaves its colour to the next.
    if (direct.any) {
      legend.push_back(LegendEntry{colour, c, s});
      colour = (colour + 1) % kCurveColourCount;
    }
  }
}

}  // namespace fbg::ui
