#pragma once
// The one column reduction of the graph: the samples of a plot column as
// their first, lowest, highest and last value. A row's summaries are kept
// from pass to pass; a pass summarises again only the columns whose samples
// changed (a growing row: its last columns; an unchanged row: none). A row
// that scrolled, a reset, another divisor or another width summarise the
// whole row again. The summaries hold every sample, whatever the range: the
// range is applied when the curve is drawn (graph_curves.cpp), so changing it
// costs no new reduction.
//
// Threads: the owner's (the picture that keeps them). The tables are read
// without a lock.

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "core/trend_history.h"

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
  if constexpr (std::is_same_v<T, int16_t>) {
    // Kept pixel rows: eight at a time, the last group again ending at the
    // column's end.
    constexpr int kRowLanes = 8;
    if (end - begin >= kRowLanes) {
      __m128i lo8 = _mm_set1_epi16(first);
      __m128i hi8 = lo8;
      for (; i + kRowLanes <= end; i += kRowLanes) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        lo8 = _mm_min_epi16(x, lo8);
        hi8 = _mm_max_epi16(x, hi8);
      }
      if (i < end) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + end - kRowLanes));
        lo8 = _mm_min_epi16(x, lo8);
        hi8 = _mm_max_epi16(x, hi8);
      }
      lo8 = _mm_min_epi16(lo8, _mm_srli_si128(lo8, 8));
      hi8 = _mm_max_epi16(hi8, _mm_srli_si128(hi8, 8));
      lo8 = _mm_min_epi16(lo8, _mm_srli_si128(lo8, 4));
      hi8 = _mm_max_epi16(hi8, _mm_srli_si128(hi8, 4));
      lo8 = _mm_min_epi16(lo8, _mm_srli_si128(lo8, 2));
      hi8 = _mm_max_epi16(hi8, _mm_srli_si128(hi8, 2));
      return ColumnSummaryOf<T>{first, static_cast<T>(_mm_extract_epi16(lo8, 0)),
                                static_cast<T>(_mm_extract_epi16(hi8, 0)), p[end - 1]};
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
// The same of kept pixel rows (row_pixels.h).
inline ColumnSummaryOf<int16_t> Summarise(const int16_t* p, int begin, int end) {
  return column_detail::SummariseColumn<int16_t, false>(p, begin, end, nullptr);
}

// The kept summaries of one row.
class RowSummaries {
 public:
  // Brings the summaries of columns c (samples starts[c] .. starts[c + 1] - 1,
  // the last one cut at count) up to date with the row and returns them.
  // changes must be read before row; starts as ColumnStarts gives them for
  // d and w.
  const std::vector<ColumnSummary>& Update(const TrendHistory& history, const TrendRowView& row,
                                           TrendHistory::Changes changes, int count, int d, int w,
                                           const std::vector<int>& starts,
                                           std::vector<float>& copy);
  // Columns summarised by the last Update, for tests: the whole row, or the
  // few a new sample touched.
  int LastSummarised() const { return lastSummarised_; }

 private:
  // copy: room for the row's samples.
  void Summarise(const TrendRowView& row, int fromColumn, int count, const std::vector<int>& starts,
                 std::vector<float>& copy);

  std::vector<ColumnSummary> columns_;
  // What the summaries were made of.
  uint64_t instance_ = 0;
  TrendHistory::Changes changes_;
  const std::atomic<float>* first_ = nullptr;
  int32_t last_ = -1;
  int count_ = 0;
  int d_ = -1;
  int w_ = -1;
  int lastSummarised_ = 0;
};

}  // namespace fbg::ui
