#include "core/trend_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <random>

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

}  // namespace
}  // namespace fbg
