#include "ui/graph/wavelength_curve.h"

#include <QLine>
#include <algorithm>
#include <vector>

#include "core/physical_value.h"
#include "ui/graph/column_summary.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_style.h"
#include "ui/graph/row_pixels.h"
#include "ui/graph/segment_raster.h"
#include "ui/graph/whole_curve_buffers.h"

namespace fbg::ui {
namespace {

// Up to this many samples per plot column on average, a curve is drawn
// sample by sample: a column then holds one or two samples, and reducing it
// costs more than the one short segment it saves.
constexpr int kChainSamplesPerColumn = 2;

}  // namespace

// The polyline is drawn as its chain of segments, each whole (both ends).
// The raster engine's polyline joins drop a join pixel or not depending on
// the path's shape, so two polylines through the same pixels could differ;
// whole segments make the picture the union of the segments, whatever points
// a column was reduced to. Our drawing writes the segments straight into the
// image (the painter's pixels); the few with an end outside the picture, and
// every segment of the reference drawing, go to the painter in one call.
void StrokeCurve(const CurveContext& ctx, int colour, const std::vector<QPoint>& points) {
  if (points.size() < 2) return;  // a curve of one point is only a pen move
  std::vector<QLine>& segments = ctx.whole.segments;
  segments.clear();
  const QColor& c = CurveColours()[colour];
  const QRgb rgb = c.rgb();
  const bool direct = ctx.drawing == CurveDrawing::kPerColumn && ctx.pixels.bits != nullptr;
  for (size_t i = 1; i < points.size(); ++i) {
    if (direct && DrawSegment(ctx.pixels, points[i - 1], points[i], rgb)) continue;
    segments.emplace_back(points[i - 1], points[i]);
  }
  if (segments.empty()) return;
  ctx.painter.setPen(ThinPen(c));
  ctx.painter.drawLines(segments.data(), static_cast<int>(segments.size()));
}

// x of every sample index below `count` for D samples over the plot: a table
// instead of a 64-bit division per sample. The same for every curve of a
// pass, so it is kept until D or the plot change.
const std::vector<int>& SampleXs(WholeCurveBuffers& b, int d, const PlotArea& plot, int count) {
  std::vector<int>& xs = b.sampleXs;
  int& forD = b.sampleXsForD;
  PlotArea& forPlot = b.sampleXsForPlot;
  if (forD != d || forPlot != plot || static_cast<int>(xs.size()) < count) {
    const int n = std::max(count, d);
    xs.resize(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) xs[i] = SampleToX(i, d, plot);
    forD = d;
    forPlot = plot;
  }
  return xs;
}

namespace {

// First sample of every plot column for D samples over the plot, up to the
// column holding sample `count` - 1, plus the end. The same for every curve of
// a pass, so it is computed once and kept until D or the plot's width change.
const std::vector<int>& ColumnStarts(WholeCurveBuffers& b, int d, const PlotArea& plot, int count) {
  const int w = plot.width;
  std::vector<int>& starts = b.columnStarts;
  int& forD = b.columnStartsForD;
  int& forW = b.columnStartsForW;
  if (forD != d || forW != w || (!starts.empty() && starts.back() < count)) {
    starts.clear();
    const int64_t last = std::max<int64_t>(count, d);
    for (int64_t c = 0;; ++c) {
      const int64_t first = FirstSampleOfColumn(c, d, plot);
      starts.push_back(static_cast<int>(std::min<int64_t>(first, kTrendRowCapacity)));
      if (first >= last || first >= kTrendRowCapacity) break;
    }
    forD = d;
    forW = w;
  }
  return starts;
}

// The in-range samples of one plot column of a wavelength curve, reduced to
// their first, lowest, highest and last value.
struct ColumnValues {
  bool any = false;
  bool move = false;  // the curve's sample 0 is drawn: the curve starts there
  float first = 0, last = 0, lo = 0, hi = 0;
};

// The range applied to a column's summary. Usually every value of a column
// lies in the range: then the summary is the answer (NaN never becomes an
// extreme, and one at either end sends the column to the sample-by-sample
// loop). Otherwise at(i), i in begin .. end - 1, gives the column's samples.
template <bool kAutoRange, typename At>
ColumnValues InRange(const ColumnSummary& s, At at, int begin, int end, float ymin, float ymax,
                     PassExtremes& extremes) {
  // A zero extreme may be +0 or -0; which one the pass keeps for automatic
  // ranging depends on the order of the samples, which the loop keeps.
  const bool signedZero = kAutoRange && (s.lo == 0.0f || s.hi == 0.0f);
  if (!signedZero && ymin <= s.first && s.first <= ymax && ymin <= s.last && s.last <= ymax &&
      ymin <= s.lo && s.hi <= ymax) {
    if constexpr (kAutoRange) {
      extremes.Take(s.lo);
      extremes.Take(s.hi);
    }
    return ColumnValues{true, begin == 0, s.first, s.last, s.lo, s.hi};
  }
  ColumnValues col;
  for (int i = begin; i < end; ++i) {
    const float v = at(i);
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

// The short-segment table for the target's stride, kept from curve to curve
// while the images keep their stride.
const ShortSegments& ShortSegmentsFor(WholeCurveBuffers& b, const PixelTarget& t) {
  if (!b.steps || b.steps->Stride() != t.stride) b.steps.emplace(t.stride);
  return *b.steps;
}

// Reduced columns drawn as the polyline through them would be, which is the
// union of its segments: per column the vertical span between its extremes
// (first and last lie inside it), and the segment joining the previous
// column's last point (or the pen, unless sample 0 starts the curve) to the
// column's first point. ys holds first, lowest, highest and last y per column.
DirectCurve DrawColumns(const CurveContext& ctx, int colour, QPoint pen, int n, const int* columns,
                        const int* ys, bool startsWithMove) {
  DirectCurve out;
  out.used = true;
  if (n == 0) return out;
  out.any = true;
  const PixelTarget& t = ctx.pixels;
  const QRgb rgb = CurveColours()[colour].rgb();
  std::vector<QLine>& rest = ctx.whole.segments;  // segments with an end outside the picture
  rest.clear();
  auto span = [](const int* y) { return std::minmax({y[0], y[1], y[2], y[3]}); };
  const int x0 = ctx.plot.left + columns[0];
  const auto [lo0, hi0] = span(ys);
  // A polyline of one point draws nothing.
  if (n == 1 && lo0 == hi0 && (startsWithMove || pen == QPoint(x0, ys[0]))) {
    out.pen = QPoint(x0, ys[3]);
    return out;
  }
  const ShortSegments& steps = ShortSegmentsFor(ctx.whole, t);
  QPoint previous = pen;
  bool joined = !startsWithMove;
  for (int k = 0; k < n; ++k) {
    const int* y = &ys[4 * k];
    const int x = ctx.plot.left + columns[k];
    const QPoint first(x, y[0]);
    if (joined && !steps.Draw(t, previous, first, rgb) && !DrawSegment(t, previous, first, rgb)) {
      rest.emplace_back(previous, first);
    }
    joined = true;
    const auto [lo, hi] = span(y);
    if (x >= 0 && x < t.w && lo >= 0 && hi < t.h) {
      // Locals, as a pixel written through the image's bits could be the
      // target's own fields for all the compiler knows.
      uchar* pixel = reinterpret_cast<uchar*>(t.Row(lo) + x);
      const qsizetype stride = t.stride;
      const QRgb colourRgb = rgb;
      for (int row = lo; row <= hi; ++row, pixel += stride)
        *reinterpret_cast<QRgb*>(pixel) = colourRgb;
    } else {
      rest.emplace_back(x, lo, x, hi);
    }
    previous = QPoint(x, y[3]);
  }
  out.pen = previous;
  if (!rest.empty()) {
    ctx.painter.setPen(ThinPen(CurveColours()[colour]));
    ctx.painter.drawLines(rest.data(), static_cast<int>(rest.size()));
  }
  return out;
}

// Points in the order of x (a column may hold a few) drawn as the polyline
// through them would be: the union of the segments from each point to the
// next, from the pen to the first point unless it is sample 0. Point k is at
// (xs[samples[k]], ys[k]).
DirectCurve DrawChain(const CurveContext& ctx, int colour, QPoint pen, int n, const int* xs,
                      const int* samples, const int* ys) {
  DirectCurve out;
  out.used = true;
  if (n == 0) return out;
  out.any = true;
  const QPoint first(xs[samples[0]], ys[0]);
  const bool joined = samples[0] != 0;
  out.pen = QPoint(xs[samples[n - 1]], ys[n - 1]);
  // A polyline of one point draws nothing.
  if (n == 1 && (!joined || pen == first)) return out;
  const PixelTarget& t = ctx.pixels;
  const QRgb rgb = CurveColours()[colour].rgb();
  std::vector<QLine>& rest = ctx.whole.segments;  // segments with an end outside the picture
  rest.clear();
  if (joined && !DrawSegment(t, pen, first, rgb)) rest.emplace_back(pen, first);
  const ShortSegments& steps = ShortSegmentsFor(ctx.whole, t);
  QPoint previous = first;
  for (int k = 1; k < n; ++k) {
    const QPoint p(xs[samples[k]], ys[k]);
    if (!steps.Draw(t, previous, p, rgb) && !DrawSegment(t, previous, p, rgb)) {
      rest.emplace_back(previous, p);
    }
    previous = p;
  }
  if (!rest.empty()) {
    ctx.painter.setPen(ThinPen(CurveColours()[colour]));
    ctx.painter.drawLines(rest.data(), static_cast<int>(rest.size()));
  }
  return out;
}

// More samples than columns: each column reduced to its first, lowest,
// highest and last value in range, into the buffers above; returns how many
// columns have one. y is monotonic in v, so the extreme values give the
// extreme pixels, and only four values per column are mapped. Wavelengths
// come from the row's kept summaries; physical values are converted and
// summarised anew each pass, since their calibration may change at any time.
template <bool kPhysical, bool kAutoRange>
int ReduceColumns(const CurveContext& ctx, int channel, int sensor, const TrendRowView& row,
                  TrendHistory::Changes changes, int count, int d, PassExtremes& extremes) {
  const float ymin = ctx.options.GraphYMin;
  const float ymax = ctx.options.GraphYMax;
  WholeCurveBuffers& b = ctx.whole;
  const std::vector<int>& starts = ColumnStarts(b, d, ctx.plot, count);
  std::vector<float>& values = b.values;
  std::vector<int>& columns = b.columns;
  std::vector<uint8_t>& moves = b.moves;
  std::vector<float>& converted = b.converted;
  std::vector<ColumnSummary>& fresh = b.fresh;
  const std::vector<ColumnSummary>* summaries = &fresh;
  if constexpr (kPhysical) {
    converted.resize(count);
    for (int i = 0; i < count; ++i)
      converted[i] = PhysicalValue(ctx.tables, channel, sensor, row.At(i));
    fresh.clear();
    for (size_t c = 0; c + 1 < starts.size() && starts[c] < count; ++c) {
      const int end = std::min(starts[c + 1], count);
      fresh.push_back(starts[c] < end ? Summarise(converted.data(), starts[c], end)
                                      : ColumnSummary{});
    }
  } else {
    summaries = &b.summaries[static_cast<size_t>(SensorIndex(channel, sensor))].Update(
        ctx.tables.trend, row, changes, count, d, ctx.plot.width, starts, b.copy);
  }
  const size_t most = summaries->size();
  values.resize(4 * most);
  columns.resize(most);
  moves.resize(most);
  int n = 0;
  for (size_t c = 0; c < most; ++c) {
    const int begin = starts[c];
    const int end = std::min(starts[c + 1], count);
    if (begin >= end) continue;
    ColumnValues col;
    if constexpr (kPhysical) {
      col = InRange<kAutoRange>((*summaries)[c], [&converted](int i) { return converted[i]; },
                                begin, end, ymin, ymax, extremes);
    } else {
      col = InRange<kAutoRange>((*summaries)[c], [&row](int i) { return row.At(i); }, begin, end,
                                ymin, ymax, extremes);
    }
    if (!col.any) continue;
    float* v = &values[4 * n];
    v[0] = col.first;
    v[1] = col.lo;
    v[2] = col.hi;
    v[3] = col.last;
    columns[n] = static_cast<int>(c);
    moves[n] = col.move;
    ++n;
  }
  return n;
}

// The reduction of a wavelength curve from its kept pixel rows: per column
// the first, highest, lowest and last pixel row of its samples in range into
// ys, with columns and moves as ReduceColumns gives them; returns how many
// columns have one. A pixel row is the value's, so this is the reduction of
// the values, mapped.
int ReducePixelColumns(const CurveContext& ctx, const RowPixelView ring, int count, int d,
                       std::vector<int>& ys) {
  WholeCurveBuffers& b = ctx.whole;
  const std::vector<int>& starts = ColumnStarts(b, d, ctx.plot, count);
  size_t most = 0;
  while (most + 1 < starts.size() && starts[most] < count) ++most;
  ys.resize(4 * most);
  b.columns.resize(most);
  b.moves.resize(most);
  // Locals throughout (the view too, taken by value): every store below is
  // an int, and fields reached through a reference would be read again after
  // each.
  const int* start = starts.data();
  int* out = ys.data();
  int* columns = b.columns.data();
  uint8_t* moves = b.moves.data();
  int n = 0;
  for (size_t c = 0; c < most; ++c) {
    const int begin = start[c];
    const int end = std::min(start[c + 1], count);
    if (begin >= end) continue;
    const ColumnSummaryOf<int16_t> s = ring.Summary(begin, end);
    int* y = &out[4 * n];
    bool move = begin == 0;
    if (s.lo != RowPixels::kSkipped) {
      y[0] = s.first;
      y[1] = s.lo;
      y[2] = s.hi;
      y[3] = s.last;
    } else {
      // Some samples lie outside the range: the column is what remains.
      bool any = false;
      for (int i = begin; i < end; ++i) {
        const int16_t v = ring.At(i);
        if (v == RowPixels::kSkipped) continue;
        if (!any) {
          any = true;
          move = i == 0;
          y[0] = y[1] = y[2] = v;
        }
        y[1] = std::min<int>(y[1], v);
        y[2] = std::max<int>(y[2], v);
        y[3] = v;
      }
      if (!any) continue;
    }
    columns[n] = static_cast<int>(c);
    moves[n] = move;
    ++n;
  }
  return n;
}

// A wavelength curve drawn from its kept pixel rows, sample by sample or by
// columns as WavelengthCurve would draw it from the values.
DirectCurve KeptPixelCurve(const CurveContext& ctx, int slot, const TrendRowView& row,
                           TrendHistory::Changes changes, int count, int d, int colour,
                           QPoint pen) {
  const PixelMapping mapping{ctx.options.GraphYMin, ctx.options.GraphYMax, ctx.h};
  WholeCurveBuffers& b = ctx.whole;
  const RowPixelView ring = b.pixels[static_cast<size_t>(slot)].Update(
      ctx.tables.trend, slot, row, changes, count, mapping, b.copy, b.mapped);
  std::vector<int>& ys = b.ys;
  if (d <= kChainSamplesPerColumn * ctx.plot.width) {
    std::vector<int>& kept = b.kept;
    kept.resize(count);
    ys.resize(count);
    int* keptSamples = kept.data();
    int* keptYs = ys.data();
    int n = 0;
    for (int i = 0; i < count; ++i) {
      const int16_t y = ring.At(i);
      if (y == RowPixels::kSkipped) continue;
      keptSamples[n] = i;
      keptYs[n] = y;
      ++n;
    }
    return DrawChain(ctx, colour, pen, n, SampleXs(b, d, ctx.plot, count).data(), kept.data(),
                     ys.data());
  }
  const int n = ReducePixelColumns(ctx, ring, count, d, ys);
  return DrawColumns(ctx, colour, pen, n, b.columns.data(), ys.data(), n > 0 && b.moves[0] != 0);
}

}  // namespace

// One wavelength curve of the multi-sensor drawing. Values outside the range
// are skipped without breaking the line.
DirectCurve WavelengthCurve(const CurveContext& ctx, int channel, int sensor,
                            const TrendRowView& row, TrendHistory::Changes changes, int count,
                            int d, PassExtremes& extremes, CurvePolyline& poly, int colour,
                            QPoint pen) {
  const DisplayOptions& o = ctx.options;
  const float ymin = o.GraphYMin;
  const float ymax = o.GraphYMax;
  const bool physical = ctx.quantity.Physical();
  const bool autoRange = o.AutoRange;

  const int pw = ctx.plot.width;
  if (ctx.drawing == CurveDrawing::kPerColumn && ctx.pixels.bits != nullptr && !physical &&
      !autoRange && pw > 0 && RowPixels::Fits(ctx.h)) {
    return KeptPixelCurve(ctx, SensorIndex(channel, sensor), row, changes, count, d, colour, pen);
  }
  // Values are gathered first and mapped to pixels in one batch.
  WholeCurveBuffers& b = ctx.whole;
  std::vector<int>& ys = b.ys;
  if (ctx.drawing == CurveDrawing::kEverySegment || pw <= 0 || d <= kChainSamplesPerColumn * pw) {
    const std::vector<int>& xs = SampleXs(b, d, ctx.plot, count);
    std::vector<int>& kept = b.kept;
    std::vector<float>& values = b.values;
    values.resize(count);
    kept.resize(count);
    float* keptValues = values.data();
    int* keptSamples = kept.data();
    int n = 0;
    for (int i = 0; i < count; ++i) {
      float v = row.At(i);
      if (physical) v = PhysicalValue(ctx.tables, channel, sensor, v);
      if (autoRange) extremes.Take(v);
      if (!(ymin <= v && v <= ymax)) continue;
      keptValues[n] = v;
      keptSamples[n] = i;
      ++n;
    }
    ys.resize(n);
    ValuesToY(values.data(), ys.data(), n, ymin, ymax, ctx.h);
    if (ctx.drawing == CurveDrawing::kPerColumn && ctx.pixels.bits != nullptr) {
      return DrawChain(ctx, colour, pen, n, xs.data(), kept.data(), ys.data());
    }
    for (int k = 0; k < n; ++k) poly.Add(xs[kept[k]], ys[k], kept[k] == 0);
    return DirectCurve{};
  }

  auto reduce = physical ? (autoRange ? ReduceColumns<true, true> : ReduceColumns<true, false>)
                         : (autoRange ? ReduceColumns<false, true> : ReduceColumns<false, false>);
  const int n = reduce(ctx, channel, sensor, row, changes, count, d, extremes);
  std::vector<float>& values = b.values;
  std::vector<int>& columns = b.columns;
  std::vector<uint8_t>& moves = b.moves;
  ys.resize(4 * n);
  ValuesToY(values.data(), ys.data(), 4 * n, ymin, ymax, ctx.h);
  if (ctx.pixels.bits != nullptr)
    return DrawColumns(ctx, colour, pen, n, columns.data(), ys.data(), moves[0] != 0);
  for (int k = 0; k < n; ++k) {
    const int* y = &ys[4 * k];
    poly.AddColumn(ctx.plot.left + columns[k], y[0], std::min(y[1], y[2]), std::max(y[1], y[2]),
                   y[3], moves[k] != 0);
  }
  return DirectCurve{};
}
}  // namespace fbg::ui
