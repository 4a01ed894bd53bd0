/*
 * Converts between plot pixels and a zoomed view's sample and value coordinates, and builds new
 * viewports by zooming around a point, panning or boxing. SampleAtPixel and ValueAtPixel invert
 * the pixel mapping. ZoomedAround keeps the point under the pointer fixed while the spans change,
 * and PannedBy and BoxedView pass their result through Limited. ReadAbsoluteRow gives a row's
 * absolute sample numbering, which LiveViewport uses to express the live picture as the viewport
 * that zooming starts from. Y ends are stored as float but all arithmetic on them is done in
 * double.
 */
#include "ui/graph/graph_zoom.h"

#include <algorithm>
#include <cmath>

#include "ui/graph/curve_quantity.h"

namespace fbg::ui {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
// ReadAbsoluteRow: readings of a row that keeps changing under the reader.
constexpr int kRowReadAttempts = 4;
// The Y labels' step is a fifth of the span (every fifth of 25 ticks).
constexpr double kYLabelSteps = static_cast<double>(kYTickCount) / kYLabelEvery;
// ZoomedYDecimals clamps the label decimals to this range of 2 to 6.
constexpr int kDefaultYDecimals = 2;
constexpr int kMostYDecimals = 6;

// A NaN span fails span >= least and so becomes the narrowest allowed span. With least 2 and most
// 100: 1 gives 2, 50 stays 50, and 500 gives 100.
double ClampSpan(double span, double least, double most) {
  if (!(span >= least)) return least;  // NaN too
  return span > most ? most : span;
}

// The floor grows with the larger magnitude of the two ends. Near 1000, 4e-6 * 1000 = 0.004 beats
// the absolute 1e-3; near 0 the absolute floor wins.
double LeastValueSpan(double a, double b) {
  const double size = std::max(std::fabs(a), std::fabs(b));
  return std::max(kMinViewValueSpan, kMinViewValueSpanRelative * size);
}

// A plot of zero or negative width or height counts as one pixel, so the divisions that use these
// never divide by zero.
double PlotWidth(const PlotArea& p) { return p.width > 0 ? p.width : 1; }
double PlotRows(int h) { return PlotHeight(h) > 0 ? PlotHeight(h) : 1; }

}  // namespace

// Multiplies before dividing and floors toward the left. For example, with first 100, span 50,
// width 200 and left 10, sample 125 gives floor(25 * 200 / 50) = 100, so x is 110.
int ZoomedX::X(int64_t s) const {
  const double d = std::floor((static_cast<double>(s) - first) * plot.width / span);
  const double x = plot.left + d;
  // The negated test also catches NaN, which maps to kFarCoordinate.
  if (!(x < kFarCoordinate)) return kFarCoordinate;
  if (x < -kFarCoordinate) return -kFarCoordinate;
  return static_cast<int>(x);
}

int64_t ZoomedX::FirstSampleAt(int x) const {
  // Inverts X with ceil; the loops below then correct the guess to the smallest sample whose x
  // reaches x.
  const double guess = std::ceil(first + (x - plot.left) * span / PlotWidth(plot));
  // The clamp keeps the conversion to int64_t in range, even for an infinite guess.
  int64_t s = static_cast<int64_t>(std::clamp(guess, -1e15, 1e15));
  // The guess is off by rounding at most: a step or two either way.
  while (X(s) < x) ++s;
  while (X(s - 1) >= x) --s;
  return s;
}

// Continuous, with no rounding: p.left maps to xFirst and p.left + width maps to xLast.
double SampleAtPixel(const GraphViewport& v, const PlotArea& p, double px) {
  return v.xFirst + (px - p.left) * (v.xLast - v.xFirst) / PlotWidth(p);
}

// Pixel rows grow downward, so the value rises as py moves up from AxisY(h), where it equals yMin.
double ValueAtPixel(const GraphViewport& v, int h, double py) {
  const double span = static_cast<double>(v.yMax) - v.yMin;
  return v.yMin + (AxisY(h) - py) * span / PlotRows(h);
}

// Non-finite ends collapse to 0; the zero span that results is then widened to the minimum around
// 0. A span outside the limits is resized around its middle: for example, 10..11 has span 1, below
// 2, and becomes 9.5..11.5.
GraphViewport Limited(GraphViewport v, double maxSamples) {
  v.zoomed = true;
  if (!std::isfinite(v.xFirst) || !std::isfinite(v.xLast)) v.xFirst = v.xLast = 0;
  const double xSpan = v.xLast - v.xFirst;
  const double xLimited = ClampSpan(xSpan, kMinViewSamples, maxSamples);
  if (xLimited != xSpan) {
    const double middle = (v.xFirst + v.xLast) / 2;
    v.xFirst = middle - xLimited / 2;
    v.xLast = middle + xLimited / 2;
  }
  if (!std::isfinite(v.yMin) || !std::isfinite(v.yMax)) v.yMin = v.yMax = 0;
  const double ySpan = static_cast<double>(v.yMax) - v.yMin;
  const double yLimited = ClampSpan(ySpan, LeastValueSpan(v.yMin, v.yMax), kMaxViewValueSpan);
  if (yLimited != ySpan) {
    const double middle = (static_cast<double>(v.yMin) + v.yMax) / 2;
    v.yMin = static_cast<float>(middle - yLimited / 2);
    v.yMax = static_cast<float>(middle + yLimited / 2);
  }
  return v;
}

// Divides each span by its factor and clamps it, then places the view so the sample and value
// under (px, py) keep their pixel offset. For example, view 0..100, left 0, width 100, px 25 and
// fx 2 give s 25 and span 50, so xFirst = 25 - 25 * 50 / 100 = 12.5 and xLast = 62.5.
GraphViewport ZoomedAround(const GraphViewport& v, const PlotArea& p, int h, double px, double py,
                           double fx, double fy, double maxSamples) {
  GraphViewport out = v;
  const double s = SampleAtPixel(v, p, px);
  const double xSpan = ClampSpan((v.xLast - v.xFirst) / fx, kMinViewSamples, maxSamples);
  out.xFirst = s - (px - p.left) * xSpan / PlotWidth(p);
  out.xLast = out.xFirst + xSpan;
  const double value = ValueAtPixel(v, h, py);
  const double ySpan = ClampSpan((static_cast<double>(v.yMax) - v.yMin) / fy,
                                 LeastValueSpan(v.yMin, v.yMax), kMaxViewValueSpan);
  const double yMin = value - (AxisY(h) - py) * ySpan / PlotRows(h);
  out.yMin = static_cast<float>(yMin);
  out.yMax = static_cast<float>(yMin + ySpan);
  out.zoomed = true;
  return out;
}

// Dragging right subtracts from x, so the data move with the pointer. Dragging down adds to y,
// because pixel rows grow downward while values grow upward.
GraphViewport PannedBy(const GraphViewport& v, const PlotArea& p, int h, double dx, double dy,
                       double maxSamples) {
  GraphViewport out = v;
  const double xShift = dx * (v.xLast - v.xFirst) / PlotWidth(p);
  out.xFirst -= xShift;
  out.xLast -= xShift;
  const double yShift = dy * (static_cast<double>(v.yMax) - v.yMin) / PlotRows(h);
  out.yMin = static_cast<float>(v.yMin + yShift);
  out.yMax = static_cast<float>(v.yMax + yShift);
  return Limited(out, maxSamples);
}

// The larger pixel row is the lower value, so yMin comes from max(y0, y1). A box of zero width or
// height is widened by Limited around its point.
GraphViewport BoxedView(const GraphViewport& v, const PlotArea& p, int h, int x0, int y0, int x1,
                        int y1, double maxSamples) {
  GraphViewport out = v;
  out.xFirst = SampleAtPixel(v, p, std::min(x0, x1));
  out.xLast = SampleAtPixel(v, p, std::max(x0, x1));
  out.yMin = static_cast<float>(ValueAtPixel(v, h, std::max(y0, y1)));
  out.yMax = static_cast<float>(ValueAtPixel(v, h, std::min(y0, y1)));
  return Limited(out, maxSamples);
}

// Takes the smallest step in 1, 2, 5, 10, 20, 50, ... that is at least span / maxTicks. For
// example, 3..130 with maxTicks 10 gives least 12.7, so step 20; first is ceil(3 / 20) * 20 = 20,
// and count is floor(110 / 20) + 1 = 6, the ticks 20 to 120.
XTicks ZoomedXTicks(double xFirst, double xLast, int maxTicks) {
  XTicks t;
  // An empty, reversed or NaN range, or maxTicks below 1, yields no ticks.
  if (!(xLast > xFirst) || maxTicks < 1) return t;
  const double least = (xLast - xFirst) / maxTicks;
  int64_t step = 1;
  // When even 5 times a decade falls short of least, the decade grows tenfold; if least is at most
  // 1, the step stays 1.
  for (int64_t decade = 1; step < least; decade *= 10) {
    for (int64_t m : {1, 2, 5}) {
      step = m * decade;
      if (step >= least) break;
    }
  }
  t.step = step;
  t.first = static_cast<int64_t>(std::ceil(xFirst / static_cast<double>(step))) * step;
  const double count =
      std::floor((xLast - static_cast<double>(t.first)) / static_cast<double>(step)) + 1;
  t.count = count > 0 ? static_cast<int>(std::min<double>(count, maxTicks + 1)) : 0;
  return t;
}

XTicks ZoomedViewTicks(const PlotArea& plot, const GraphViewport& view) {
  // About one label per kZoomedXLabelPixels, but never fewer than one.
  return ZoomedXTicks(view.xFirst, view.xLast, std::max(1, plot.width / kZoomedXLabelPixels));
}

int ZoomedYDecimals(float ymin, float ymax) {
  // Labels are a fifth of the span apart, and the decimals are those that show that step. A step
  // of 0.001 gives 3; a step of 0.5 gives ceil(0.301) = 1, clamped up to 2.
  const double step = (static_cast<double>(ymax) - ymin) / kYLabelSteps;
  if (!(step > 0)) return kDefaultYDecimals;
  const int wanted = static_cast<int>(std::ceil(-std::log10(step)));
  return std::clamp(wanted, kDefaultYDecimals, kMostYDecimals);
}

// Rereads while the change counts taken before and after differ, up to kRowReadAttempts times; if
// the row is still changing, the last reading is returned. With a noted frame, start = newestFrame
// - last, so newestFrame 1000 and last 99 give start 901.
AbsoluteRow ReadAbsoluteRow(const TrendHistory& history, int slot) {
  AbsoluteRow out;
  for (int attempt = 0; attempt < kRowReadAttempts; ++attempt) {
    const TrendHistory::Changes before = history.RowChanges(slot);
    out.row = history.Row(slot);
    out.newestFrame = history.NewestFrame(slot);
    const TrendHistory::Changes after = history.RowChanges(slot);
    const auto last = static_cast<int64_t>(out.row.last);
    out.start = out.newestFrame > 0 ? static_cast<int64_t>(out.newestFrame) - last
                                    : static_cast<int64_t>(after.appends) - (last + 1);
    out.changes = after;
    if (before == after) break;
  }
  return out;
}

// Spectrum views span 0 to the row length in single-sensor mode, and 0 to GraphXSpan otherwise.
// Wavelength views start at the chosen sensor's start, or else at the largest start among the
// shown, present, non-empty rows; with none of these, the start is 0.
GraphViewport LiveViewport(const Tables& tables, const DisplayOptions& o) {
  GraphViewport v;
  const bool spectrum = CurveQuantity::Of(tables, o).Spectrum();
  const int n = tables.TrendRowLengthNow();
  if (spectrum) {
    v.xFirst = 0;
    v.xLast = o.SingleSensorMode ? n : o.GraphXSpan;
  } else {
    int64_t start = 0;
    if (o.SingleSensorMode) {
      start = ReadAbsoluteRow(tables.trend, SensorIndex(ClampChannel(o.SelectedChannel),
                                                        ClampSensor(o.SelectedSensor)))
                  .start;
    } else {
      bool any = false;
      for (int c = 0; c < kChannelCount; ++c) {
        if (!tables.ChannelPresent[c].load(kRelaxed) || !o.ChannelShown[c]) continue;
        for (int s = 0; s < kSensorsPerChannel; ++s) {
          const int r = SensorIndex(c, s);
          if (!tables.sensors.SensorPresent[r].load(kRelaxed)) continue;
          const AbsoluteRow row = ReadAbsoluteRow(tables.trend, r);
          if (row.row.Empty()) continue;
          // The first row found sets start, and each later row raises it to the largest start.
          start = any ? std::max(start, row.start) : row.start;
          any = true;
        }
      }
    }
    v.xFirst = static_cast<double>(start);
    v.xLast = static_cast<double>(start + n);
  }
  v.yMin = o.GraphYMin;
  v.yMax = o.GraphYMax;
  return v;
}

DisplayOptions WithShownRange(const DisplayOptions& options) {
  DisplayOptions shown = options;
  // Only a zoomed view's Y range replaces the options' range.
  if (options.View.zoomed) {
    shown.GraphYMin = options.View.yMin;
    shown.GraphYMax = options.View.yMax;
  }
  return shown;
}

}  // namespace fbg::ui
