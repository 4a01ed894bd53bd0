#include "ui/graph/column_summary.h"

#include <algorithm>
#include <memory>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

#include "core/limits.h"

namespace fbg::ui {
namespace {

constexpr int kLanes = 4;

}  // namespace

namespace {

// kNaN: also tell whether any value of the column is NaN (a zoomed view maps
// NaN onto its bottom edge, which the extremes do not show).
template <bool kNaN>
ColumnSummary SummariseColumn(const float* p, int begin, int end, bool* anyNaN) {
  const float first = p[begin];
  float lo = first;
  float hi = first;
  [[maybe_unused]] bool nan = first != first;
  int i = begin + 1;
#if defined(__SSE2__) || defined(_M_X64)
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
#endif
  for (; i < end; ++i) {
    const float v = p[i];
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
    if constexpr (kNaN) nan = nan || v != v;
  }
  if constexpr (kNaN) *anyNaN = nan;
  return ColumnSummary{first, lo, hi, p[end - 1]};
}

}  // namespace

ColumnSummary Summarise(const float* p, int begin, int end) {
  return SummariseColumn<false>(p, begin, end, nullptr);
}

ColumnSummary Summarise(const float* p, int begin, int end, bool* anyNaN) {
  return SummariseColumn<true>(p, begin, end, anyNaN);
}

const std::vector<ColumnSummary>& RowSummaries::Update(const TrendHistory& history, const TrendRowView& row, TrendHistory::Changes changes,
                                                       int count, int d, int w, const std::vector<int>& starts) {
  const bool sameLayout = instance_ == history.Instance() && d == d_ && w == w_ &&
                          changes.rewrites == changes_.rewrites && row.first == first_ &&
                          count >= count_;
  int from = 0;
  if (sameLayout && changes.appends == changes_.appends && row.last == last_) {
    lastSummarised_ = 0;
    return columns_;
  }
  // Only appends, none of them scrolling the row (its start stayed), and
  // exactly as many as the row grew: the old samples are where they were, and
  // the first column to change is the one that held the old newest sample.
  // Any other count means the row moved between the two readings (or was
  // counted while it was published): everything again.
  if (sameLayout && count_ > 0 && changes.appends - changes_.appends == static_cast<uint64_t>(row.last - last_)) {
    from = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), count_ - 1) - starts.begin()) - 1;
    from = std::max(from, 0);
  }
  Summarise(row, from, count, starts);
  instance_ = history.Instance();
  changes_ = changes;
  first_ = row.first;
  last_ = row.last;
  count_ = count;
  d_ = d;
  w_ = w;
  return columns_;
}

void RowSummaries::Summarise(const TrendRowView& row, int fromColumn, int count,
                             const std::vector<int>& starts) {
  int columns = 0;
  while (columns + 1 < static_cast<int>(starts.size()) && starts[columns] < count) ++columns;
  columns_.resize(static_cast<size_t>(columns));
  lastSummarised_ = columns - fromColumn;
  if (fromColumn >= columns) return;
  // The samples are copied out with one tight run of atomic loads per piece
  // of the ring, then summarised in the copy, where loads combine with the
  // comparisons.
  thread_local std::vector<float> copy;
  const int base = starts[fromColumn];
  copy.resize(static_cast<size_t>(count - base));
  const float* out = copy.data();
  CopyRow(row, base, count, copy.data());
  for (int c = fromColumn; c < columns; ++c) {
    const int begin = starts[c];
    const int end = std::min(starts[c + 1], count);
    // An empty column (fewer samples than columns) keeps a summary that is
    // never read.
    if (begin < end) columns_[c] = fbg::ui::Summarise(out, begin - base, end - base);
  }
}

namespace {

std::vector<RowSummaries>& Kept() {
  thread_local std::vector<RowSummaries> kept;
  return kept;
}

}  // namespace

RowSummaries& KeptSummaries(int slot) {
  std::vector<RowSummaries>& kept = Kept();
  if (kept.empty()) kept.resize(kSensorSlotCount);
  return kept[static_cast<size_t>(slot)];
}

void ForgetColumnSummaries() {
  std::vector<RowSummaries>().swap(Kept());
}

}  // namespace fbg::ui
