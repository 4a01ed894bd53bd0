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
// Threads: window thread (one set of kept summaries per thread). The tables
// are read without a lock.

#include <atomic>
#include <vector>

#include "core/trend_history.h"

namespace fbg::ui {

// lo and hi ignore NaN, except that a NaN first value makes them NaN too:
// then, as for a NaN at either end, the column has to be read sample by
// sample.
struct ColumnSummary {
  float first = 0, lo = 0, hi = 0, last = 0;
};

// Summary of p[begin .. end), end > begin. Any order of the same values gives
// the same lo and hi, but for the sign of a zero.
ColumnSummary Summarise(const float* p, int begin, int end);
// Same, and *anyNaN tells whether any of the values is NaN.
ColumnSummary Summarise(const float* p, int begin, int end, bool* anyNaN);

// The kept summaries of one row.
class RowSummaries {
 public:
  // Brings the summaries of columns c (samples starts[c] .. starts[c + 1] - 1,
  // the last one cut at count) up to date with the row and returns them.
  // changes must be read before row; starts as ColumnStarts gives them for
  // d and w.
  const std::vector<ColumnSummary>& Update(const TrendHistory& history, const TrendRowView& row,
                                           TrendHistory::Changes changes, int count, int d, int w,
                                           const std::vector<int>& starts);
  // Columns summarised by the last Update, for tests: the whole row, or the
  // few a new sample touched.
  int LastSummarised() const { return lastSummarised_; }

 private:
  void Summarise(const TrendRowView& row, int fromColumn, int count, const std::vector<int>& starts);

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

// The kept summaries of a slot, on the calling thread.
RowSummaries& KeptSummaries(int slot);
// Drops every kept summary of the calling thread: the next pass reduces every
// row in full (benchmarks measure the full pass with it).
void ForgetColumnSummaries();

}  // namespace fbg::ui
