#include "core/trend_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace fbg {
namespace {

// The history against a plain model of the row: a deque holding the newest n
// samples. Random appends, divisor changes and resets must keep them equal.
TEST(TrendHistoryTest, MatchesAPlainRowModelThroughDivisorChangesAndResets) {
  auto history = std::make_unique<TrendHistory>();
  std::mt19937 rng(42);
  const int slot = 123;
  std::deque<float> model;
  int rowLength = TrendRowLength(16);
  history->MarkEmpty(slot);
  for (int step = 0; step < 60000; ++step) {
    const unsigned action = rng() % 1000;
    if (action == 0) {
      rowLength = TrendRowLength(kTrendDivisors[rng() % 5]);
      continue;  // the row is trimmed by the next append
    }
    if (action == 1) {
      history->MarkEmpty(slot);
      model.clear();
      continue;
    }
    const float x = static_cast<float>(step);
    float stepValue = -1.0f;
    const bool hasStep = history->Append(slot, x, rowLength, &stepValue);
    ASSERT_EQ(hasStep, !model.empty());
    if (hasStep) {
      ASSERT_EQ(stepValue, x - model.back());
    }
    model.push_back(x);
    while (static_cast<int>(model.size()) > rowLength) model.pop_front();

    const TrendRowView v = history->Row(slot);
    ASSERT_EQ(v.last + 1, static_cast<int>(model.size()));
    if (step % 97 == 0) {
      for (int i = 0; i <= v.last; ++i) ASSERT_EQ(v.At(i), model[i]) << "step " << step;
    } else {
      ASSERT_EQ(v.At(0), model.front());
      ASSERT_EQ(v.At(v.last), model.back());
    }
  }
}

TEST(TrendHistoryTest, SpectrumThenWavelengthsStartsTheRowAgain) {
  auto history = std::make_unique<TrendHistory>();
  const float spectrum[] = {5.0f, 6.0f, 7.0f};
  history->StoreSpectrum(0, spectrum, 3);
  EXPECT_EQ(history->TrendLast(0), 3);  // a spectrum row holds its count
  float step = 0.0f;
  // A wavelength appended onto a spectrum row keeps the samples in order.
  EXPECT_TRUE(history->Append(0, 100.0f, 768, &step));
  const TrendRowView v = history->Row(0);
  ASSERT_EQ(v.last, 3);
  EXPECT_EQ(v.At(0), 5.0f);
  EXPECT_EQ(v.At(3), 100.0f);
  EXPECT_EQ(step, 93.0f);

  history->MarkEmpty(0);
  EXPECT_FALSE(history->Append(0, 1.0f, 768, &step));
  EXPECT_EQ(history->TrendLast(0), 0);
}

// Readers that copy many samples take the ring in its two pieces; the copy
// must give what At() gives, whatever part of the row and wherever the ring
// is turned (not yet full, full with the wrap anywhere, just relaid out).
TEST(TrendHistoryTest, CopyRowGivesTheSamplesAtGivesAcrossTheWrap) {
  auto history = std::make_unique<TrendHistory>();
  const int n = TrendRowLength(16);
  float step = 0.0f;
  int appended = 0;
  std::vector<float> out(n);
  for (const int more : {100, n - 100, 1, 300, n - 301, 5, n}) {
    for (int k = 0; k < more; ++k) history->Append(7, static_cast<float>(appended++), n, &step);
    const TrendRowView v = history->Row(7);
    const int count = v.last + 1;
    const int ranges[][2] = {
        {0, count}, {0, 1}, {count - 1, count}, {count / 3, count / 2 + 17}, {5, 5}};
    for (const auto& r : ranges) {
      SCOPED_TRACE(::testing::Message()
                   << appended << " appended, samples " << r[0] << ".." << r[1]);
      CopyRow(v, r[0], r[1], out.data());
      for (int i = r[0]; i < r[1]; ++i) ASSERT_EQ(out[i - r[0]], v.At(i));
    }
    ASSERT_EQ(v.At(count - 1), static_cast<float>(appended - 1));
  }
  // A longer row keeps the turned ring's samples in order.
  history->Append(7, -1.0f, TrendRowLength(8), &step);
  const TrendRowView v = history->Row(7);
  ASSERT_EQ(v.last, n);
  std::vector<float> all(n + 1);
  CopyRow(v, 0, n + 1, all.data());
  for (int i = 0; i < n; ++i) ASSERT_EQ(all[i], static_cast<float>(appended - n + i));
  EXPECT_EQ(all[n], -1.0f);
}

}  // namespace
}  // namespace fbg
