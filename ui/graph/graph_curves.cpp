#include "ui/graph/graph_curves.h"

#include <algorithm>
#include <vector>

#include <QLine>

#include "core/physical_value.h"
#include "ui/graph/curve_polyline.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_style.h"
#include "ui/graph/segment_raster.h"

namespace fbg::ui {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
// Spectra stop this many samples before GraphXSpan, which is the longest
// spectrum plus this margin.
constexpr int kSpectrumSpanMargin = 10;
// Automatic widening that meets a constant value opens the range downward by
// this much, so the range never becomes empty while drawing.
constexpr float kEqualRangeDrop = 2.0f;

QString LegendText(int channel, int sensor, bool spectrum) {
  // Channel and sensor are 1-based on screen.
  return spectrum ? QStringLiteral("CH:%1").arg(channel + 1)
                  : QStringLiteral("CH:%1 S:%2").arg(channel + 1).arg(sensor + 1);
}

void DrawLegend(const CurveContext& ctx, int line, int colour, const QString& text) {
  const int top = kLegendTop + kLegendLineStep * line;
  // Legends below the picture are clipped anyway; 960 curves would otherwise
  // lay out hundreds of invisible texts per pass.
  if (top >= ctx.h) return;
  ctx.painter.setPen(CurveColours()[colour]);
  DrawTextAt(ctx.painter, ctx.w - kLegendFromRight, top, text);
}

// The polyline is drawn as its chain of segments, each whole (both ends).
// The raster engine's polyline joins drop a join pixel or not depending on
// the path's shape, so two polylines through the same pixels could differ;
// whole segments make the picture the union of the segments, whatever points
// a column was reduced to. Axis-parallel runs and unit steps, most of a
// reduced curve, are written straight into the image (same pixels); the rest
// goes to the painter in one call.
void StrokeCurve(const CurveContext& ctx, int colour, const std::vector<QPoint>& points) {
  if (points.size() < 2) return;  // a curve of one point is only a pen move
  thread_local std::vector<QLine> segments;
  segments.clear();
  const QColor& c = CurveColours()[colour];
  const QRgb rgb = c.rgb();
  const bool direct = ctx.drawing == CurveDrawing::kPerColumn && ctx.pixels.bits != nullptr;
  for (size_t i = 1; i < points.size(); ++i) {
    if (direct && DrawSimpleSegment(ctx.pixels, points[i - 1], points[i], rgb)) continue;
    segments.emplace_back(points[i - 1], points[i]);
  }
  if (segments.empty()) return;
  ctx.painter.setPen(ThinPen(c));
  ctx.painter.drawLines(segments.data(), static_cast<int>(segments.size()));
}

// First sample of every plot column for D samples over width w, up to the
// column holding sample `count` - 1, plus the end. The same for every curve of
// a pass, so it is computed once and kept until D or w change.
const std::vector<int>& ColumnStarts(int d, int w, int count) {
  thread_local std::vector<int> starts;
  thread_local int forD = -1;
  thread_local int forW = -1;
  if (forD != d || forW != w || (!starts.empty() && starts.back() < count)) {
    starts.clear();
    const int64_t last = std::max<int64_t>(count, d);
    for (int64_t c = 0;; ++c) {
      const int64_t first = FirstSampleOfColumn(c, d, w);
      starts.push_back(static_cast<int>(std::min<int64_t>(first, kTrendRowCapacity)));
      if (first >= last || first >= kTrendRowCapacity) break;
    }
    forD = d;
    forW = w;
  }
  return starts;
}

// The samples of one plot column of a wavelength curve, reduced to the first,
// lowest, highest and last value drawn. Templated on the two options so the
// loop over millions of samples carries no per-sample test of them.
struct ColumnValues {
  bool any = false;
  bool move = false;  // the curve's sample 0 is drawn: the curve starts there
  float first = 0, last = 0, lo = 0, hi = 0;
};

template <bool kPhysical>
float SampleValue(const Tables& t, int channel, int sensor, const TrendRowView& row, int i) {
  const float v = row.At(i);
  if constexpr (kPhysical) return PhysicalValue(t, channel, sensor, v);
  return v;
}

template <bool kPhysical, bool kAutoRange>
ColumnValues ScanColumn(const Tables& t, int channel, int sensor, const TrendRowView& row, int begin,
                        int end, float ymin, float ymax, PassExtremes& extremes) {
  ColumnValues col;
  // Usually every value of a column lies in the range: then a branch-free
  // min/max pass gives the answer (NaN never becomes an extreme, and one at
  // either end sends the column to the careful loop below).
  {
    const float first = SampleValue<kPhysical>(t, channel, sensor, row, begin);
    float lo = first;
    float hi = first;
    float v = first;
    for (int i = begin + 1; i < end; ++i) {
      v = SampleValue<kPhysical>(t, channel, sensor, row, i);
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
    const float last = v;
    if (ymin <= first && first <= ymax && ymin <= last && last <= ymax && ymin <= lo && hi <= ymax) {
      if constexpr (kAutoRange) {
        extremes.Take(lo);
        extremes.Take(hi);
      }
      col.any = true;
      col.move = begin == 0;
      col.first = first;
      col.last = last;
      col.lo = lo;
      col.hi = hi;
      return col;
    }
  }
  for (int i = begin; i < end; ++i) {
    const float v = SampleValue<kPhysical>(t, channel, sensor, row, i);
    if constexpr (kAutoRange) extremes.Take(v);
    if (!(ymin <= v && v <= ymax)) continue;
    if (!col.any) {
      col.any = true;
      col.move = i == 0;
      col.first = col.lo = col.hi = v;
    }
    col.lo = v < col.lo ? v : col.lo;
    col.hi = v > col.hi ? v : col.hi;
    col.last = v;
  }
  return col;
}

// One wavelength curve of the multi-sensor drawing. Values outside the range
// are skipped without breaking the line.
void WavelengthCurve(const CurveContext& ctx, int channel, int sensor, const TrendRowView& row,
                     int count, int d, PassExtremes& extremes, CurvePolyline& poly) {
  const DisplayOptions& o = ctx.options;
  const float ymin = o.GraphYMin;
  const float ymax = o.GraphYMax;
  const bool physical = o.DrawPhysical;
  const bool autoRange = o.AutoRange;

  const int pw = PlotWidth(ctx.w);
  if (ctx.drawing == CurveDrawing::kEverySegment || pw <= 0 || d <= pw) {
    for (int i = 0; i < count; ++i) {
      float v = row.At(i);
      if (physical) v = PhysicalValue(ctx.tables, channel, sensor, v);
      if (autoRange) extremes.Take(v);
      if (!(ymin <= v && v <= ymax)) continue;
      poly.Add(SampleToX(i, d, ctx.w), ValueToY(v, ymin, ymax, ctx.h), i == 0);
    }
    return;
  }

  auto scan = physical ? (autoRange ? ScanColumn<true, true> : ScanColumn<true, false>)
                       : (autoRange ? ScanColumn<false, true> : ScanColumn<false, false>);
  // More samples than columns: reduce each column to its first, lowest,
  // highest and last value. y is monotonic in v, so the extreme values give
  // the extreme pixels, and only four values per column are mapped.
  const std::vector<int>& starts = ColumnStarts(d, ctx.w, count);
  for (size_t c = 0; c + 1 < starts.size(); ++c) {
    const int begin = starts[c];
    if (begin >= count) break;
    const int end = std::min(starts[c + 1], count);
    if (begin >= end) continue;
    const ColumnValues col = scan(ctx.tables, channel, sensor, row, begin, end, ymin, ymax, extremes);
    if (!col.any) continue;
    // Mapping a value costs a division; a flat column maps one value only.
    const int h = ctx.h;
    const int yFirst = ValueToY(col.first, ymin, ymax, h);
    const int yLo = col.lo == col.first ? yFirst : ValueToY(col.lo, ymin, ymax, h);
    const int yHi = col.hi == col.first ? yFirst : ValueToY(col.hi, ymin, ymax, h);
    const int yLast = col.last == col.first ? yFirst
                      : col.last == col.lo  ? yLo
                      : col.last == col.hi  ? yHi
                                            : ValueToY(col.last, ymin, ymax, h);
    poly.AddColumn(kGraphMargin + static_cast<int>(c), yFirst, std::min(yLo, yHi), std::max(yLo, yHi),
                   yLast, col.move);
  }
}

// One spectrum of the multi-sensor drawing: nothing is skipped.
void SpectrumCurve(const CurveContext& ctx, const TrendRowView& row, int count, int d,
                   CurvePolyline& poly) {
  const float ymin = ctx.options.GraphYMin;
  const float ymax = ctx.options.GraphYMax;
  for (int i = 0; i < count; ++i) {
    poly.Add(SampleToX(i, d, ctx.w), ValueToY(row.At(i), ymin, ymax, ctx.h), i == 0);
  }
}

int ComputeXSpan(const Tables& t, bool spectrum) {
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

void DrawSingleSensor(const CurveContext& ctx, PassExtremes& extremes) {
  DisplayOptions& o = ctx.options;
  const int c = ClampChannel(o.SelectedChannel);
  const int s = ClampSensor(o.SelectedSensor);
  const int r = SensorIndex(c, s);
  const TrendRowView row = ctx.tables.trend.Row(r);
  if (row.last < 0) return;
  // A spectrum row publishes its sample count, a wavelength row its newest index.
  const int last = std::min<int32_t>(ctx.spectrum ? row.last - 1 : row.last, kTrendRowCapacity - 1);
  const int n = ctx.tables.TrendRowLengthNow();
  const bool physical = o.DrawPhysical && !ctx.spectrum;
  const bool widen = o.AutoRange && !ctx.spectrum;
  const int axis = AxisY(ctx.h);

  CurvePolyline poly(ctx.drawing == CurveDrawing::kPerColumn);
  poly.Begin(QPoint(0, 0));
  extremes.fresh = true;
  for (int i = 0; i <= last; ++i) {
    float v = row.At(i);
    if (physical) v = PhysicalValue(ctx.tables, c, s, v);
    if (widen) {
      // Later points of this pass already use the widened range.
      if (v < o.GraphYMin) o.GraphYMin = v;
      if (v > o.GraphYMax) o.GraphYMax = v;
      if (o.GraphYMin == o.GraphYMax) o.GraphYMin = o.GraphYMax - kEqualRangeDrop;
    }
    const int y = v == 0.0f ? axis : ValueToY(v, o.GraphYMin, o.GraphYMax, ctx.h);
    poly.Add(SampleToX(i, n, ctx.w), y, i == 0);
    extremes.Take(v);
  }
  // The legend lies under the curve, as the curve is drawn after it.
  DrawLegend(ctx, 0, 0, LegendText(c, s, false));
  StrokeCurve(ctx, 0, poly.Finish());
}

void DrawMultiSensor(const CurveContext& ctx, PassExtremes& extremes) {
  const Tables& t = ctx.tables;
  DisplayOptions& o = ctx.options;
  o.GraphXSpan = ComputeXSpan(t, ctx.spectrum);
  const int n = t.TrendRowLengthNow();

  int colour = 0;
  int lastLegendColour = -1;
  int legendLines = 0;
  extremes.fresh = true;
  // The pen starts each pass at the picture's top-left corner.
  QPoint pen(0, 0);
  CurvePolyline poly(ctx.drawing == CurveDrawing::kPerColumn);

  for (int c = 0; c < kChannelCount; ++c) {
    if (!t.ChannelPresent[c].load(kRelaxed) || !o.ChannelShown[c]) continue;
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      const int r = SensorIndex(c, s);
      if (!t.sensors.SensorPresent[r].load(kRelaxed)) continue;
      poly.Begin(pen);
      const TrendRowView row = t.trend.Row(r);
      if (row.last >= 0) {
        if (ctx.spectrum) {
          const int count = std::clamp<int>(std::min(row.last, o.GraphXSpan - kSpectrumSpanMargin), 0,
                                            kTrendRowCapacity);
          SpectrumCurve(ctx, row, count, o.GraphXSpan, poly);
        } else {
          const int count = std::min<int32_t>(row.last + 1, kTrendRowCapacity);
          WavelengthCurve(ctx, c, s, row, count, n, extremes, poly);
        }
      }
      const std::vector<QPoint>& points = poly.Finish();
      if (!poly.Empty()) {
        StrokeCurve(ctx, colour, points);
        pen = poly.PenPosition();
      }
      // One legend line per change of colour: a curve that drew nothing keeps
      // its colour for the next curve, which then gets no legend of its own.
      if (lastLegendColour != colour) {
        lastLegendColour = colour;
        DrawLegend(ctx, legendLines, colour, LegendText(c, s, ctx.spectrum));
        ++legendLines;
      }
      if (!poly.Empty()) colour = (colour + 1) % kCurveColourCount;
    }
  }
}

}  // namespace fbg::ui
