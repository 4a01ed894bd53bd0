#pragma once
// The multi-level min/max summary of every series of a recording: level 0
// holds, for each block of BaseRows() rows, each series' smallest and largest
// reading; every further level merges kLevelFactor blocks of the one below.
// A view that shows many rows per pixel column reads the level whose blocks
// best fit its columns, so its cost follows its width, not the file's length.
// Series without a reading in a block read as NaN.
//
// Blocks are kept in chunks of kChunkBlocks laid out series by series, so one
// series' blocks lie side by side for the readers; the chunks never move and
// the count of finished blocks of each level is published with release.
//
// Threads: AddRow and Finish from one writer thread (the reading thread);
// everything else from any thread, at any time, also while it fills.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "review/row_parser.h"

namespace fbg::review {

inline constexpr int kSummaryLevels = 6;
inline constexpr int64_t kLevelFactor = 8;
// The smallest block of level 0; the reader makes it larger for narrow rows,
// so that the summary stays a small share of the file.
inline constexpr int64_t kMinBaseRows = 64;
inline constexpr size_t kChunkBlocks = 64;
// Chunks a level can hold: 2^16 x 64 blocks of at least 64 rows (2^28 rows).
inline constexpr size_t kMaxChunks = size_t{1} << 16;

class MinMaxSummary {
 public:
  // baseRows: rows of a level-0 block (the reader takes a power of two >=
  // kMinBaseRows).
  explicit MinMaxSummary(int64_t baseRows);
  ~MinMaxSummary();
  MinMaxSummary(const MinMaxSummary&) = delete;
  MinMaxSummary& operator=(const MinMaxSummary&) = delete;

  int64_t BaseRows() const { return baseRows_; }
  int64_t RowsPerBlock(int level) const;
  // Finished blocks of a level (the last one of each level may hold fewer
  // rows once Finish ran).
  size_t Blocks(int level) const;

  // mins and maxs of one series over blocks [first, first + count) of level,
  // all below Blocks(level).
  void Read(int level, int series, size_t first, size_t count, float* mins, float* maxs) const;

  // The smallest and largest reading of series over rows [from, to), per
  // pixel column: column c covers rows from + c * (to - from) / columns. Uses
  // the coarsest level whose blocks are no wider than a column and the finer
  // levels for the part a coarse one has not finished yet; a block is taken
  // by the column its first row falls in, and a block wider than a column
  // fills every column it spans. Columns without a reading read NaN.
  void ReadColumns(int series, int64_t from, int64_t to, int columns, float* mins,
                   float* maxs) const;

  // The blocks a view reads and the columns each fills, the same for every
  // series: a view of many curves plans once and reads each curve with it.
  struct ColumnPlan {
    struct Step {
      int level;
      size_t block;
      int firstColumn, lastColumn;
    };
    int columns = 0;
    std::vector<Step> steps;
  };
  // Plans ReadColumns(series, from, to, columns, ...) over the blocks
  // finished now.
  void PlanColumns(int64_t from, int64_t to, int columns, ColumnPlan& plan) const;
  // The same for columns given by their first rows: column c < columns
  // covers rows starts[c] .. starts[c + 1] - 1 (starts non-decreasing), as
  // a view's pixel columns fall. Each stretch is read in the largest
  // finished block that starts there and lies inside its column, a level-0
  // block also across columns (it fills each one it reaches); so a column
  // whose bounds are those of blocks reads exactly its rows' extremes.
  void PlanColumns(const int64_t* starts, int columns, ColumnPlan& plan) const;
  // mins and maxs: room for plan.columns.
  void ReadColumns(const ColumnPlan& plan, int series, float* mins, float* maxs) const;
  // The same, handed over column by column in order: fn(c, lo, hi) for
  // every c < plan.columns, NaN both where no reading reaches it. A caller
  // that goes on from each column's extremes takes them here, without
  // storing them first.
  template <typename Fn>
  void ForEachColumn(const ColumnPlan& plan, int series, Fn&& fn) const;

  // Writer: one row's series (NaN: no reading).
  void AddRow(const float* values);
  // Writer: closes the partial blocks at the end of the file.
  void Finish();

  // Rows taken so far (AddRow), and rows covered by finished level-0 blocks.
  int64_t RowsAdded() const { return rowsAdded_.load(std::memory_order_acquire); }
  size_t BytesHeld() const;

 private:
  struct Level {
    std::unique_ptr<std::atomic<float*>[]> chunks;
    std::atomic<size_t> blocks{0};
    // Block being merged (writer only): mins then maxs of every series.
    std::vector<float> pending;
    int64_t pendingParts = 0;
  };
  void CloseBlock(int level);
  void Merge(int level, const float* mins, const float* maxs);
  // Inline: a far view reads one per block per curve.
  const float* Pair(int level, size_t block, int series) const {
    const float* chunk =
        levels_[level].chunks[block / kChunkBlocks].load(std::memory_order_acquire);
    return chunk + (static_cast<size_t>(series) * kChunkBlocks + block % kChunkBlocks) * 2;
  }

  const int64_t baseRows_;
  std::array<Level, kSummaryLevels> levels_;
  std::atomic<int64_t> rowsAdded_{0};
};

template <typename Fn>
void MinMaxSummary::ForEachColumn(const ColumnPlan& plan, int series, Fn&& fn) const {
  // The steps walk the rows in order, so their columns only grow and two
  // steps share at most one column (the last of the one, the first of the
  // next): every column is handed over once, its extremes gathered in
  // registers while it is open. Many curves are read with one plan, so this
  // loop is what a far view costs per curve.
  constexpr float kNone = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  int done = 0;   // columns [0, done) handed over
  int open = -1;  // the column still gathering, if any
  float lo = kNone, hi = -kNone;
  for (const ColumnPlan::Step& step : plan.steps) {
    const float* pair = Pair(step.level, step.block, series);
    const float a = pair[0];
    const float b = pair[1];
    int c = step.firstColumn;
    if (c == open) {
      lo = a < lo ? a : lo;  // a NaN changes nothing
      hi = b > hi ? b : hi;
      if (step.lastColumn == c) continue;
      ++c;
    }
    if (open >= 0) {
      const bool none = lo > hi;
      fn(open, none ? kNaN : lo, none ? kNaN : hi);
      done = open + 1;
    }
    for (; done < c; ++done) fn(done, kNaN, kNaN);
    // Columns this block alone reaches take its pair as it is (a block
    // without a reading holds NaN in both).
    for (; c < step.lastColumn; ++c) fn(c, a, b);
    done = c;
    open = c;
    lo = a < kNone ? a : kNone;
    hi = b > -kNone ? b : -kNone;
  }
  if (open >= 0) {
    const bool none = lo > hi;
    fn(open, none ? kNaN : lo, none ? kNaN : hi);
    done = open + 1;
  }
  for (; done < plan.columns; ++done) fn(done, kNaN, kNaN);
}

}  // namespace fbg::review
