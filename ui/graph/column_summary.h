#pragma once
// The one column reduction of the graph: the samples of a plot column as
// their first, lowest, highest and last value, four lanes at a time. The
// reducer (curve_columns.h) and the sources that reduce their own columns
// (SampleSource::ReduceColumns) summarise through it.
//
// Pure; any thread.

#include <cstdint>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace fbg::ui {

// lo and hi ignore NaN, except that a NaN first value makes them NaN too:
// then, as for a NaN at either end, the column has to be read sample by
// sample. The same reduction serves for pixel rows (int) where the values of
// a column are few and mapped one by one.
template <typename T>
struct ColumnSummaryOf {
  T first = 0, lo = 0, hi = 0, last = 0;
};
using ColumnSummary = ColumnSummaryOf<float>;

namespace column_detail {

constexpr int kLanes = 4;

// kNaN: also tell whether any value of the column is NaN (a zoomed view maps
// NaN onto its bottom edge, which the extremes do not show).
template <typename T, bool kNaN>
inline ColumnSummaryOf<T> SummariseColumn(const T* p, int begin, int end, bool* anyNaN) {
  const T first = p[begin];
  T lo = first;
  T hi = first;
  [[maybe_unused]] bool nan = first != first;
  int i = begin + 1;
#if defined(__SSE2__) || defined(_M_X64)
  if constexpr (std::is_same_v<T, float>) {
    // Four values at a time; the last group ends at the column's end and may
    // repeat values already seen, which changes no minimum or maximum.
    // minps(x, m) is x < m ? x : m, the comparison of the loop below: a NaN x
    // is passed over, a NaN m (the first value) stays.
    if (end - begin >= kLanes) {
      __m128 lo4 = _mm_set1_ps(first);
      __m128 hi4 = lo4;
      __m128 nan4 = _mm_setzero_ps();
      for (; i + kLanes <= end; i += kLanes) {
        const __m128 x = _mm_loadu_ps(p + i);
        lo4 = _mm_min_ps(x, lo4);
        hi4 = _mm_max_ps(x, hi4);
        if constexpr (kNaN) nan4 = _mm_or_ps(nan4, _mm_cmpunord_ps(x, x));
      }
      if (i < end) {
        const __m128 x = _mm_loadu_ps(p + end - kLanes);
        lo4 = _mm_min_ps(x, lo4);
        hi4 = _mm_max_ps(x, hi4);
        if constexpr (kNaN) nan4 = _mm_or_ps(nan4, _mm_cmpunord_ps(x, x));
      }
      // Lanes are NaN only all together (a NaN first value), so the lanes can
      // be combined in any order.
      lo4 = _mm_min_ps(lo4, _mm_shuffle_ps(lo4, lo4, _MM_SHUFFLE(1, 0, 3, 2)));
      hi4 = _mm_max_ps(hi4, _mm_shuffle_ps(hi4, hi4, _MM_SHUFFLE(1, 0, 3, 2)));
      lo4 = _mm_min_ps(lo4, _mm_shuffle_ps(lo4, lo4, _MM_SHUFFLE(2, 3, 0, 1)));
      hi4 = _mm_max_ps(hi4, _mm_shuffle_ps(hi4, hi4, _MM_SHUFFLE(2, 3, 0, 1)));
      if constexpr (kNaN) *anyNaN = nan || _mm_movemask_ps(nan4) != 0;
      return ColumnSummary{first, _mm_cvtss_f32(lo4), _mm_cvtss_f32(hi4), p[end - 1]};
    }
  }
#endif
  for (; i < end; ++i) {
    const T v = p[i];
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
    if constexpr (kNaN) nan = nan || v != v;
  }
  if constexpr (kNaN) *anyNaN = nan;
  return ColumnSummaryOf<T>{first, lo, hi, p[end - 1]};
}

}  // namespace column_detail

// Summary of p[begin .. end), end > begin. Any order of the same values gives
// the same lo and hi, but for the sign of a zero. Inline: a zoomed view asks
// for one per plot column of every curve, often of two or three samples.
inline ColumnSummary Summarise(const float* p, int begin, int end) {
  return column_detail::SummariseColumn<float, false>(p, begin, end, nullptr);
}
// Same, and *anyNaN tells whether any of the values is NaN.
inline ColumnSummary Summarise(const float* p, int begin, int end, bool* anyNaN) {
  return column_detail::SummariseColumn<float, true>(p, begin, end, anyNaN);
}
// The same of pixel rows.
inline ColumnSummaryOf<int> Summarise(const int* p, int begin, int end) {
  return column_detail::SummariseColumn<int, false>(p, begin, end, nullptr);
}

}  // namespace fbg::ui
