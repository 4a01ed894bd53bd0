/*
 * Builds and reads the min/max summary. The writer folds each row into level 0's pending block.
 * When that block holds BaseRows() rows, CloseBlock writes it into its chunk, merges it into the
 * next level's pending block and publishes the level's block count, so one row can close blocks on
 * several levels in a cascade. Readers load a level's count with acquire and touch only blocks
 * below it, through Pair. PlanColumns turns a row range into steps of (level, block, columns), and
 * ReadColumns applies one plan per series.
 */
#include "review/minmax_summary.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fbg::review {
namespace {

// Start values of an empty pending block are +infinity as the min and -infinity as the max, so any
// reading replaces both, while a series with none keeps min > max.
constexpr float kNone = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// A chunk: per series, kChunkBlocks pairs of (min, max).
constexpr size_t kChunkFloats = size_t{kSeriesCount} * kChunkBlocks * 2;

void Reset(std::vector<float>& pending) {
  // The mins are the first kSeriesCount floats of pending and the maxs are the rest.
  std::fill(pending.begin(), pending.begin() + kSeriesCount, kNone);
  std::fill(pending.begin() + kSeriesCount, pending.end(), -kNone);
}

}  // namespace

MinMaxSummary::MinMaxSummary(int64_t baseRows) : baseRows_(baseRows) {
  for (Level& level : levels_) {
    // Every chunk pointer starts null; CloseBlock allocates chunks as blocks reach them, so an
    // empty summary holds only the pointer tables.
    level.chunks = std::make_unique<std::atomic<float*>[]>(kMaxChunks);
    for (size_t i = 0; i < kMaxChunks; ++i)
      level.chunks[i].store(nullptr, std::memory_order_relaxed);
    level.pending.resize(2 * kSeriesCount);
    Reset(level.pending);
  }
}

MinMaxSummary::~MinMaxSummary() {
  for (Level& level : levels_) {
    // CloseBlock allocates a chunk only for the block it then counts, so every allocated chunk
    // holds a finished block and this count, one above the chunks in use, reaches them all;
    // deleting a still-null pointer does nothing.
    const size_t used = (level.blocks.load() + kChunkBlocks - 1) / kChunkBlocks + 1;
    for (size_t i = 0; i < std::min(used, kMaxChunks); ++i) delete[] level.chunks[i].load();
  }
}

int64_t MinMaxSummary::RowsPerBlock(int level) const {
  int64_t rows = baseRows_;
  // Level l spans baseRows * 8^l rows; with 64 base rows, a level-2 block holds 4096.
  for (int i = 0; i < level; ++i) rows *= kLevelFactor;
  return rows;
}

size_t MinMaxSummary::Blocks(int level) const {
  return levels_[level].blocks.load(std::memory_order_acquire);
}

size_t MinMaxSummary::BytesHeld() const {
  size_t bytes = 0;
  for (int i = 0; i < kSummaryLevels; ++i) {
    // Whole chunks are counted because each one is allocated at full size; 65 finished blocks hold
    // two chunks.
    bytes += (Blocks(i) + kChunkBlocks - 1) / kChunkBlocks * kChunkFloats * sizeof(float);
  }
  return bytes;
}

void MinMaxSummary::Read(int level, int series, size_t first, size_t count, float* mins,
                         float* maxs) const {
  size_t i = 0;
  while (i < count) {
    const size_t block = first + i;
    // A run stays within one chunk, where one series' pairs lie side by side: first = 60 and count
    // = 10 read 4 blocks from chunk 0, then 6 from chunk 1.
    const size_t run = std::min(count - i, kChunkBlocks - block % kChunkBlocks);
    const float* pair = Pair(level, block, series);
    for (size_t k = 0; k < run; ++k) {
      mins[i + k] = pair[2 * k];
      maxs[i + k] = pair[2 * k + 1];
    }
    i += run;
  }
}

void MinMaxSummary::PlanColumns(int64_t from, int64_t to, int columns, ColumnPlan& plan) const {
  plan.columns = columns;
  plan.steps.clear();
  // Kept at least 1, so an empty range still divides.
  const int64_t span = std::max<int64_t>(to - from, 1);
  // The coarsest level whose blocks fit in a column.
  int top = 0;
  while (top + 1 < kSummaryLevels && RowsPerBlock(top + 1) * columns <= span) ++top;
  // Example: with 64 base rows and 100 columns over 100000 rows, level 1 (512 rows) fits because
  // 512 * 100 <= 100000, while level 2 (4096) does not, so top is 1. Block lengths and finished
  // counts are loaded once, so the walk sees one state of the writer.
  int64_t rowsPerBlock[kSummaryLevels];
  int64_t finished[kSummaryLevels];
  for (int level = 0; level <= top; ++level) {
    rowsPerBlock[level] = RowsPerBlock(level);
    finished[level] = static_cast<int64_t>(Blocks(level));
  }
  // Walk the rows in the largest finished blocks that start where the walk
  // stands: coarse blocks in the middle, finer ones up to the first coarse
  // boundary and over the tail a coarse level has not finished yet.
  int64_t row = from - from % baseRows_;  // start of the level-0 block holding from
  while (row < to) {
    int level = top;
    while (level >= 0 &&
           (row % rowsPerBlock[level] != 0 || row / rowsPerBlock[level] >= finished[level])) {
      --level;
    }
    // row stays a multiple of baseRows, so level 0 fails only when its block is not finished; the
    // walk ends there and later columns get no steps.
    if (level < 0) break;  // not read yet
    const int64_t rows = rowsPerBlock[level];
    const int64_t first = std::max(row, from);
    const int64_t last = std::min(row + rows, to) - 1;
    // A row's column is (row - from) * columns / span: from 0 to 1000 over 100 columns puts row
    // 130 in column 13. The block's first and last rows give the columns it fills.
    const int c0 = static_cast<int>((first - from) * columns / span);
    const int c1 = std::min(static_cast<int>((last - from) * columns / span), columns - 1);
    plan.steps.push_back({level, static_cast<size_t>(row / rows), c0, c1});
    row += rows;
  }
}

void MinMaxSummary::PlanColumns(const int64_t* starts, int columns, ColumnPlan& plan) const {
  plan.columns = columns;
  plan.steps.clear();
  // No columns, or an empty or reversed range, leaves an empty plan.
  if (columns <= 0) return;
  const int64_t from = starts[0];
  const int64_t to = starts[columns];
  if (to <= from) return;
  int64_t rowsPerBlock[kSummaryLevels];
  int64_t finished[kSummaryLevels];
  // All levels are loaded because here the column, not a single width, decides how coarse each
  // step may be.
  for (int level = 0; level < kSummaryLevels; ++level) {
    rowsPerBlock[level] = RowsPerBlock(level);
    finished[level] = static_cast<int64_t>(Blocks(level));
  }
  // The column holding a row, walked along with the rows (they only grow).
  int column = 0;
  auto columnOf = [&](int64_t row, int at) {
    while (at + 1 < columns && starts[at + 1] <= row) ++at;
    return at;
  };
  int64_t row = from - from % baseRows_;
  while (row < to) {
    const int64_t first = std::max(row, from);
    column = columnOf(first, column);
    // starts[column + 1] is one past the column's last row; a coarse block must end by it.
    const int64_t columnEnd = starts[column + 1];
    // The largest finished block starting here that stays in the column.
    int level = kSummaryLevels - 1;
    // Level 0 is taken whatever its width, so a level-0 block may span columns; row stays a
    // multiple of baseRows, so the check below only asks whether that block is finished.
    while (level > 0 &&
           (row % rowsPerBlock[level] != 0 || row / rowsPerBlock[level] >= finished[level] ||
            row + rowsPerBlock[level] > columnEnd)) {
      --level;
    }
    if (row / rowsPerBlock[0] >= finished[0]) break;  // not read yet
    const int64_t rows = rowsPerBlock[level];
    const int64_t last = std::min(row + rows, to) - 1;
    // The column of the block's last row, cut at to, so the step fills every column the block
    // reaches.
    const int lastColumn = columnOf(last, column);
    plan.steps.push_back({level, static_cast<size_t>(row / rows), column, lastColumn});
    row += rows;
  }
}

void MinMaxSummary::ReadColumns(const ColumnPlan& plan, int series, float* mins,
                                float* maxs) const {
  ForEachColumn(plan, series, [&](int c, float lo, float hi) {
    mins[c] = lo;
    maxs[c] = hi;
  });
}

void MinMaxSummary::ReadColumns(int series, int64_t from, int64_t to, int columns, float* mins,
                                float* maxs) const {
  ColumnPlan plan;
  PlanColumns(from, to, columns, plan);
  ReadColumns(plan, series, mins, maxs);
}

void MinMaxSummary::AddRow(const float* values) {
  float* mins = levels_[0].pending.data();
  float* maxs = mins + kSeriesCount;
  for (int s = 0; s < kSeriesCount; ++s) {
    const float v = values[s];
    // A NaN compares false both ways and changes nothing.
    mins[s] = v < mins[s] ? v : mins[s];
    maxs[s] = v > maxs[s] ? v : maxs[s];
  }
  // The count is stored only after CloseBlock, so a reader that sees it with acquire also sees the
  // level-0 block that this row completes.
  const int64_t added = rowsAdded_.load(std::memory_order_relaxed) + 1;
  // The block closes on its baseRows-th row: with 64, rows 0 to 63 close block 0 on the 64th
  // AddRow.
  if (++levels_[0].pendingParts == baseRows_) CloseBlock(0);
  rowsAdded_.store(added, std::memory_order_release);
}

void MinMaxSummary::Merge(int level, const float* mins, const float* maxs) {
  Level& l = levels_[level];
  float* pmins = l.pending.data();
  float* pmaxs = pmins + kSeriesCount;
  for (int s = 0; s < kSeriesCount; ++s) {
    // The pair merged here is the closed block's pending pair, so a series without a reading
    // passes up +infinity and -infinity, not NaN, and changes nothing.
    pmins[s] = mins[s] < pmins[s] ? mins[s] : pmins[s];
    pmaxs[s] = maxs[s] > pmaxs[s] ? maxs[s] : pmaxs[s];
  }
  // Eight closed blocks below make one here, so one close may cascade up every level.
  if (++l.pendingParts == kLevelFactor) CloseBlock(level);
}

void MinMaxSummary::CloseBlock(int level) {
  Level& l = levels_[level];
  const size_t block = l.blocks.load(std::memory_order_relaxed);
  const size_t chunkIndex = block / kChunkBlocks;
  if (chunkIndex >= kMaxChunks) return;  // beyond any file this is for
  float* chunk = l.chunks[chunkIndex].load(std::memory_order_relaxed);
  if (chunk == nullptr) {
    // Allocated only by the writer and published with release before the block count that makes it
    // readable, so Pair's acquire load finds it set.
    chunk = new float[kChunkFloats];
    l.chunks[chunkIndex].store(chunk, std::memory_order_release);
  }
  const float* mins = l.pending.data();
  const float* maxs = mins + kSeriesCount;
  // Slot of series 0; each further series lies kChunkBlocks pairs on, matching Pair's series *
  // kChunkBlocks + block % kChunkBlocks.
  float* slot = chunk + (block % kChunkBlocks) * 2;
  for (int s = 0; s < kSeriesCount; ++s) {
    // A min above the max means no reading reached this block for the series (both are still at
    // their start values), so it is stored as NaN.
    const bool none = mins[s] > maxs[s];
    slot[0] = none ? kNaN : mins[s];
    slot[1] = none ? kNaN : maxs[s];
    slot += kChunkBlocks * 2;
  }
  // Merged before Reset, which would wipe the pending values passed up here.
  if (level + 1 < kSummaryLevels) Merge(level + 1, mins, maxs);
  // Published only after the slots are written, so a reader below the count reads whole pairs.
  l.blocks.store(block + 1, std::memory_order_release);
  l.pendingParts = 0;
  Reset(l.pending);
}

void MinMaxSummary::Finish() {
  for (int level = 0; level < kSummaryLevels; ++level) {
    // Lowest level first: each close merges into the level above before that level is checked.
    // Example: 70 rows at 64 base rows leave 6 rows pending; they close as level-0 block 1 and
    // merge into level 1's pending block, which then closes too.
    if (levels_[level].pendingParts > 0) CloseBlock(level);
  }
}

}  // namespace fbg::review
