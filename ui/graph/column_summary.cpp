#include "ui/graph/column_summary.h"

#include <algorithm>
#include <memory>

namespace fbg::ui {
const std::vector<ColumnSummary>& RowSummaries::Update(const TrendHistory& history,
                                                       const TrendRowView& row,
                                                       TrendHistory::Changes changes, int count,
                                                       int d, int w, const std::vector<int>& starts,
                                                       std::vector<float>& copy) {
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
  if (sameLayout && count_ > 0 &&
      changes.appends - changes_.appends == static_cast<uint64_t>(row.last - last_)) {
    from = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), count_ - 1) -
                            starts.begin()) -
           1;
    from = std::max(from, 0);
  }
  Summarise(row, from, count, starts, copy);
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
                             const std::vector<int>& starts, std::vector<float>& copy) {
  int columns = 0;
  while (columns + 1 < static_cast<int>(starts.size()) && starts[columns] < count) ++columns;
  columns_.resize(static_cast<size_t>(columns));
  lastSummarised_ = columns - fromColumn;
  if (fromColumn >= columns) return;
  // The samples are copied out with one tight run of atomic loads per piece
  // of the ring, then summarised in the copy, where loads combine with the
  // comparisons.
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

}  // namespace fbg::ui
