#pragma once
// Where things go in the graph area: the mapping of sample indexes and values
// to pixels, and the tick layout of the axes. Pure integer/float arithmetic on
// the area's size, so it is tested without a display.

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "ui/graph/wide_value_rows.h"
#include "ui/view_state/number_text.h"

namespace fbg::ui {

// Blank border above and below the plot, and the least border at its sides;
// the axes run along its inner edge. The left border grows to hold the Y
// labels and the right one to hold the legend (see PlotArea).
inline constexpr int kGraphMargin = 30;
// The X axis carries 306 tick steps of (plot width / 256) pixels; the label
// of tick j shows GraphXSpan * j / 306.
inline constexpr int kXTickDivisor = 256;
inline constexpr int kXTickCount = 306;
inline constexpr int kXMajorTickEvery = 10;
inline constexpr int kXMinorTickEvery = 5;
inline constexpr int kXMajorTickLength = 10;
inline constexpr int kXMinorTickLength = 5;
inline constexpr int kXLabelGap = 5;  // below the axis
// The Y axis has 25 tick steps; every fifth is labelled.
inline constexpr int kYTickCount = 25;
inline constexpr int kYLabelEvery = 5;
inline constexpr int kYMajorTickOutside = 10;  // labelled ticks cross the axis
inline constexpr int kYMajorTickInside = 5;
inline constexpr int kYMinorTickLength = 5;
inline constexpr int kYLabelRise = 15;
// Legends: columns right of the plot, lines 13 pixels apart.
inline constexpr int kLegendTop = 20;
inline constexpr int kLegendLineStep = 13;
// Arrow heads at the far ends of both axes.
inline constexpr int kArrowLength = 20;
inline constexpr int kArrowHalfWidth = 10;

// The plot's columns: the Y axis at x = left, the X axis running `width`
// pixels to the right (its arrow tip at Right()). Its rows follow from the
// area's height alone (kGraphMargin above and below). The width may be
// negative for a tiny area; the drawing then lies outside the picture and
// is clipped.
struct PlotArea {
  int left = kGraphMargin;
  int width = 0;
  constexpr int Right() const { return left + width; }
  friend constexpr bool operator==(const PlotArea&, const PlotArea&) = default;
};

// The plot of an area w pixels wide between a left border (Y labels) and a
// right one (legend), each at least kGraphMargin.
constexpr PlotArea PlotBetween(int w, int leftMargin, int rightMargin) {
  const int left = leftMargin > kGraphMargin ? leftMargin : kGraphMargin;
  const int right = rightMargin > kGraphMargin ? rightMargin : kGraphMargin;
  return PlotArea{left, w - left - right};
}

constexpr int PlotHeight(int h) { return h - 2 * kGraphMargin; }
constexpr int AxisY(int h) { return h - kGraphMargin; }

// x of sample i when D samples span the plot width: left + (width * i) / D,
// integer division. D <= 0 (no scale) puts every sample on the Y axis.
constexpr int SampleToX(int64_t i, int64_t d, const PlotArea& p) {
  if (d <= 0) return p.left;
  return p.left + static_cast<int>((static_cast<int64_t>(p.width) * i) / d);
}

// y of value v for the range ymin..ymax over height h:
// (h - 30) - trunc((v - ymin) * (h - 60) / (ymax - ymin)), in single precision
// as the rest of the station computes. An empty range (ymax == ymin) has no
// scale: every value is put on the X axis instead of dividing by zero.
// NaN lands on the X axis; results far outside the picture stop at
// +-kFarCoordinate.
inline constexpr int kFarCoordinate = 1 << 24;
inline int ValueToY(float v, float ymin, float ymax, int h) {
  const float span = ymax - ymin;
  if (span == 0.0f) return AxisY(h);
  const float scaled = (v - ymin) * static_cast<float>(PlotHeight(h)) / span;
  const int64_t y = static_cast<int64_t>(AxisY(h)) - TruncToInt(scaled);
  // A point millions of pixels away draws the same visible pixels from here,
  // and the painter's fixed-point line setup stays within range.
  if (y > kFarCoordinate) return kFarCoordinate;
  if (y < -kFarCoordinate) return -kFarCoordinate;
  return static_cast<int>(y);
}

namespace geometry_detail {

// Beyond this, axis - scaled lies beyond kFarCoordinate either way.
inline constexpr float kFarScaled = 2.0f * static_cast<float>(kFarCoordinate);

// y[k] = axis - trunc((v[k] - ymin) * plot / span); NaN on the axis, far
// results stopped at +-kFarCoordinate, then less taken off every result.
// Four at a time, without a branch.
inline void MapValues(const float* v, int* y, int n, float ymin, float span, int h, int less) {
  const int axis = AxisY(h);
  const float plot = static_cast<float>(PlotHeight(h));
  int k = 0;
#if defined(__SSE2__) || defined(_M_X64)
  const __m128 lo = _mm_set1_ps(ymin);
  const __m128 scale = _mm_set1_ps(plot);
  const __m128 by = _mm_set1_ps(span);
  const __m128 farScaled = _mm_set1_ps(kFarScaled);
  const __m128 nearScaled = _mm_set1_ps(-kFarScaled);
  const __m128i axes = _mm_set1_epi32(axis);
  const __m128i far = _mm_set1_epi32(kFarCoordinate);
  const __m128i near = _mm_set1_epi32(-kFarCoordinate);
  const __m128i lessBy = _mm_set1_epi32(less);
  for (; k + 4 <= n; k += 4) {
    // The same operations in the same order as ValueToY, so the same roundings.
    const __m128 d = _mm_sub_ps(_mm_loadu_ps(v + k), lo);
    __m128 scaled = _mm_div_ps(_mm_mul_ps(d, scale), by);
    scaled = _mm_and_ps(scaled, _mm_cmpord_ps(scaled, scaled));  // NaN: on the axis
    scaled = _mm_min_ps(_mm_max_ps(scaled, nearScaled), farScaled);
    __m128i yk = _mm_sub_epi32(axes, _mm_cvttps_epi32(scaled));
    const __m128i above = _mm_cmpgt_epi32(yk, far);
    yk = _mm_or_si128(_mm_and_si128(above, far), _mm_andnot_si128(above, yk));
    const __m128i below = _mm_cmplt_epi32(yk, near);
    yk = _mm_or_si128(_mm_and_si128(below, near), _mm_andnot_si128(below, yk));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y + k), _mm_sub_epi32(yk, lessBy));
  }
#endif
  for (; k < n; ++k) {
    float scaled = (v[k] - ymin) * plot / span;
    scaled = scaled == scaled ? scaled : 0.0f;
    scaled = scaled < -kFarScaled ? -kFarScaled : scaled;
    scaled = scaled > kFarScaled ? kFarScaled : scaled;
    int yk = axis - static_cast<int>(scaled);
    yk = yk > kFarCoordinate ? kFarCoordinate : yk;
    y[k] = (yk < -kFarCoordinate ? -kFarCoordinate : yk) - less;
  }
}

}  // namespace geometry_detail

// Batches from this many values are mapped eight at a time where the
// processor can.
inline constexpr int kWideRowsFrom = 32;

// ValueToY of n values at once, the same results: y[k] = ValueToY(v[k], ...).
// A pass maps millions of values; four at a time, without a branch, the
// divisions overlap instead of waiting for each other. less: taken off every
// row (rows counted from the plot's top instead of the picture's).
inline void ValuesToY(const float* v, int* y, int n, float ymin, float ymax, int h, int less = 0) {
  const float span = ymax - ymin;
  if (span == 0.0f) {
    for (int k = 0; k < n; ++k) y[k] = AxisY(h) - less;
    return;
  }
  int k = 0;
  if (n >= kWideRowsFrom) {
    const WideRowMapping m{ymin,
                           span,
                           static_cast<float>(PlotHeight(h)),
                           geometry_detail::kFarScaled,
                           AxisY(h),
                           kFarCoordinate,
                           less};
    k = MapRowsWide(v, y, n, m);
  }
  geometry_detail::MapValues(v + k, y + k, n - k, ymin, span, h, less);
}

// Pixel step between X ticks: plot width / 256, truncated toward zero.
constexpr int XTickStep(const PlotArea& p) { return p.width / kXTickDivisor; }
constexpr int XTickPosition(int j, const PlotArea& p) { return p.left + j * XTickStep(p); }
// Label of X tick j: trunc(GraphXSpan * j / 306).
constexpr int64_t XTickLabelValue(int xSpan, int j) {
  return static_cast<int64_t>(xSpan) * j / kXTickCount;
}

// Pixel step between Y ticks: (h - 60) / 25, truncated toward zero.
constexpr int YTickStep(int h) { return PlotHeight(h) / kYTickCount; }
constexpr int YTickPosition(int j, int h) { return AxisY(h) - j * YTickStep(h); }
// Label of Y tick j: GraphYMin + (GraphYMax - GraphYMin) * j / 25.
inline float YTickLabelValue(float ymin, float ymax, int j) {
  return ymin + (ymax - ymin) * static_cast<float>(j) / static_cast<float>(kYTickCount);
}

}  // namespace fbg::ui
