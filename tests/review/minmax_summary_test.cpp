// The summary against a brute-force min/max of random rows, at every level,
// while it fills and after its partial tail is closed.

#include "review/minmax_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/review/review_rows.h"

namespace fbg::test {
namespace {

using review::kSeriesCount;
using review::MinMaxSummary;

// Rows of random readings; a few series never read, others only now and then.
std::vector<std::vector<float>> RandomRows(int64_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> value(-500.0f, 500.0f);
  std::vector<std::vector<float>> rows(static_cast<size_t>(count),
                                       std::vector<float>(kSeriesCount, NAN));
  for (auto& row : rows) {
    for (int s = 0; s < kSeriesCount; ++s) {
      const int kind = s % 5;
      if (kind == 4) continue;                     // never read
      if (kind == 3 && rng() % 97 != 0) continue;  // rarely read
      row[static_cast<size_t>(s)] = value(rng);
    }
  }
  return rows;
}

void ExpectRange(const std::vector<std::vector<float>>& rows, int series, int64_t from, int64_t to,
                 float min, float max, const char* where) {
  float lo = std::numeric_limits<float>::infinity(), hi = -lo;
  for (int64_t r = from; r < to; ++r) {
    const float v = rows[static_cast<size_t>(r)][static_cast<size_t>(series)];
    if (std::isnan(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (lo > hi) {
    ASSERT_TRUE(std::isnan(min) && std::isnan(max))
        << where << " series " << series << " rows " << from;
  } else {
    ASSERT_EQ(min, lo) << where << " series " << series << " rows " << from << ".." << to;
    ASSERT_EQ(max, hi) << where << " series " << series << " rows " << from << ".." << to;
  }
}

// Small blocks keep the brute force quick; the arithmetic is the same.
constexpr int64_t kBase = 4;

TEST(MinMaxSummaryTest, EveryLevelMatchesBruteForce) {
  // Enough rows for three full levels and a partial tail on every level.
  const int64_t count =
      kBase * review::kLevelFactor * review::kLevelFactor * review::kLevelFactor + 77;
  const auto rows = RandomRows(count, 7);
  MinMaxSummary summary(kBase);
  for (int64_t r = 0; r < count; ++r) {
    summary.AddRow(rows[static_cast<size_t>(r)].data());
    if (r == count / 2) {
      // Half way: the finished blocks are already right.
      ASSERT_EQ(summary.Blocks(0), static_cast<size_t>((r + 1) / kBase));
    }
  }
  summary.Finish();
  std::vector<float> mins, maxs;
  for (int level = 0; level < review::kSummaryLevels; ++level) {
    const int64_t per = summary.RowsPerBlock(level);
    const size_t blocks = summary.Blocks(level);
    ASSERT_EQ(blocks, static_cast<size_t>((count + per - 1) / per)) << "level " << level;
    mins.resize(blocks);
    maxs.resize(blocks);
    for (int series : {0, 1, 2, 3, 4, 7, 958, kSeriesCount - 1}) {
      summary.Read(level, series, 0, blocks, mins.data(), maxs.data());
      for (size_t b = 0; b < blocks; ++b) {
        const int64_t from = static_cast<int64_t>(b) * per;
        ExpectRange(rows, series, from, std::min(from + per, count), mins[b], maxs[b], "level");
      }
    }
  }
}

TEST(MinMaxSummaryTest, ColumnsOfAViewMatchBruteForceAtEveryDepth) {
  const int64_t count = kBase * 8 * 8 * 8;
  const auto rows = RandomRows(count, 11);
  MinMaxSummary summary(kBase);
  for (const auto& row : rows) summary.AddRow(row.data());
  summary.Finish();
  // Views whose columns are whole blocks of some level, at every depth from
  // the whole file down to one level-0 block per column.
  struct View {
    int64_t from, to;
    int columns;
  };
  const View views[] = {{0, count, 2},
                        {0, count, 16},
                        {kBase * 64, kBase * 64 + 20 * kBase * 8, 20},
                        {kBase * 8, kBase * 8 * 51, 50},
                        {kBase * 3, kBase * 3 + kBase * 50, 50},
                        {kBase * 70, kBase * 75, 5}};
  std::vector<float> mins, maxs;
  for (const View& v : views) {
    mins.assign(static_cast<size_t>(v.columns), 0);
    maxs.assign(static_cast<size_t>(v.columns), 0);
    for (int series : {0, 3, 4, 1111}) {
      summary.ReadColumns(series, v.from, v.to, v.columns, mins.data(), maxs.data());
      const int64_t per = (v.to - v.from) / v.columns;
      for (int c = 0; c < v.columns; ++c) {
        ExpectRange(rows, series, v.from + c * per, v.from + (c + 1) * per, mins[c], maxs[c],
                    "column");
      }
    }
  }
}

// Columns given by their first rows, as a view's pixel columns fall: on
// blocks' bounds (coarse blocks inside wide columns, columns of different
// widths) they read exactly their rows' extremes; elsewhere every row of a
// column is covered and nothing beyond the level-0 blocks that reach it.
TEST(MinMaxSummaryTest, ColumnsGivenByTheirStartsMatchBruteForce) {
  const int64_t count = kBase * 8 * 8 * 8 + 3;
  const auto rows = RandomRows(count, 13);
  MinMaxSummary summary(kBase);
  for (const auto& row : rows) summary.AddRow(row.data());
  summary.Finish();
  struct Case {
    std::vector<int64_t> starts;
    bool aligned;
  };
  const Case cases[] = {
      {{0, kBase * 64, kBase * 128, kBase * 136, kBase * 137, kBase * 512}, true},
      {{kBase * 3, kBase * 4, kBase * 100, kBase * 101, count}, true},
      {{0, 5, 71, 300, 301, 302, 1000, count}, false},
      {{17, 18, 19, 20, 400, 2049}, false},
  };
  MinMaxSummary::ColumnPlan plan;
  std::vector<float> mins, maxs;
  for (const Case& c : cases) {
    const int columns = static_cast<int>(c.starts.size()) - 1;
    summary.PlanColumns(c.starts.data(), columns, plan);
    mins.assign(static_cast<size_t>(columns), 0);
    maxs.assign(static_cast<size_t>(columns), 0);
    for (int series : {0, 3, 4, 1111}) {
      summary.ReadColumns(plan, series, mins.data(), maxs.data());
      for (int k = 0; k < columns; ++k) {
        const int64_t from = c.starts[static_cast<size_t>(k)];
        const int64_t to = c.starts[static_cast<size_t>(k) + 1];
        if (c.aligned) {
          ExpectRange(rows, series, from, to, mins[k], maxs[k], "aligned column");
          continue;
        }
        // Within the level-0 blocks around the column, holding the column.
        const int64_t outerFrom = from - from % kBase;
        const int64_t outerTo = std::min(count, (to + kBase - 1) / kBase * kBase);
        for (int64_t r = from; r < to; ++r) {
          const float v = rows[static_cast<size_t>(r)][static_cast<size_t>(series)];
          if (std::isnan(v)) continue;
          ASSERT_LE(mins[k], v) << "series " << series << " column " << k;
          ASSERT_GE(maxs[k], v) << "series " << series << " column " << k;
        }
        bool seenLo = std::isnan(mins[k]), seenHi = std::isnan(maxs[k]);
        for (int64_t r = outerFrom; r < outerTo; ++r) {
          const float v = rows[static_cast<size_t>(r)][static_cast<size_t>(series)];
          seenLo = seenLo || v == mins[k];
          seenHi = seenHi || v == maxs[k];
        }
        EXPECT_TRUE(seenLo && seenHi) << "series " << series << " column " << k;
      }
    }
  }
}

// A plan read in one pass gives every column exactly the extremes of the
// blocks its steps reach, NaN where none reaches or none has a reading:
// columns narrower than a block, several sharing one, wide ones of coarse
// blocks, empty columns, and columns beyond the rows summarised so far
// (still filling).
TEST(MinMaxSummaryTest, APlanReadsTheExtremesOfTheBlocksItsStepsReach) {
  const int64_t count = kBase * 8 * 8 * 8 + 3;
  const auto rows = RandomRows(count, 17);
  MinMaxSummary summary(kBase);
  const int64_t filled = kBase * 8 * 8 * 5 + 2;  // a partial block at the end
  for (int64_t r = 0; r < filled; ++r) summary.AddRow(rows[static_cast<size_t>(r)].data());
  const std::vector<int64_t> cases[] = {
      {0, 1, 2, 3, 5, 9, 10, 11, 40, 41, 300, 301, 303, 1200, count},
      {kBase * 3 + 1, kBase * 3 + 2, kBase * 64, kBase * 192, kBase * 193, filled + 40},
      {5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
      {0, 7, 7, 7, 20, 20, 33, 33},  // empty columns: no step reaches them
  };
  MinMaxSummary::ColumnPlan plan;
  std::vector<float> mins, maxs, wantMins, wantMaxs;
  for (const auto& starts : cases) {
    const int columns = static_cast<int>(starts.size()) - 1;
    summary.PlanColumns(starts.data(), columns, plan);
    for (int series : {0, 3, 4, 1111}) {
      // The reference: every step's block folded into each column it names.
      wantMins.assign(static_cast<size_t>(columns), std::numeric_limits<float>::infinity());
      wantMaxs.assign(static_cast<size_t>(columns), -std::numeric_limits<float>::infinity());
      for (const MinMaxSummary::ColumnPlan::Step& step : plan.steps) {
        float lo = 0, hi = 0;
        summary.Read(step.level, series, step.block, 1, &lo, &hi);
        for (int c = step.firstColumn; c <= step.lastColumn; ++c) {
          if (lo < wantMins[static_cast<size_t>(c)]) wantMins[static_cast<size_t>(c)] = lo;
          if (hi > wantMaxs[static_cast<size_t>(c)]) wantMaxs[static_cast<size_t>(c)] = hi;
        }
      }
      mins.assign(static_cast<size_t>(columns), 0);
      maxs.assign(static_cast<size_t>(columns), 0);
      summary.ReadColumns(plan, series, mins.data(), maxs.data());
      for (int c = 0; c < columns; ++c) {
        const size_t k = static_cast<size_t>(c);
        if (wantMins[k] > wantMaxs[k]) {
          EXPECT_TRUE(std::isnan(mins[k]) && std::isnan(maxs[k]))
              << "series " << series << " column " << c;
        } else {
          EXPECT_EQ(mins[k], wantMins[k]) << "series " << series << " column " << c;
          EXPECT_EQ(maxs[k], wantMaxs[k]) << "series " << series << " column " << c;
        }
      }
    }
  }
}

}  // namespace
}  // namespace fbg::test
