// The round steps and label texts the axes choose, without a display.

#include "ui/graph/nice_ticks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fbg::ui {
namespace {

// Times are in nanoseconds, as NiceTimeStepNs takes them; each larger unit is built from the one
// before.
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kS = 1000 * kMs;
constexpr int64_t kMin = 60 * kS;
constexpr int64_t kH = 60 * kMin;

TEST(NiceTicks, CountStepsAreOneTwoOrFiveTimesAPowerOfTen) {
  struct Case {
    int64_t span;
    int maxSteps;
    int64_t step;
  };
  // Example: a span of 12288 with step 2000 needs 7 steps (12288 / 2000 rounds up to 7), which is
  // over a limit of 6, so the next round size, 5000, is expected. A zero span or zero room falls
  // back to a step of 1.
  const Case cases[] = {
      {12288, 6, 5000},   // 2000 would take 7 steps
      {12288, 7, 2000},   // 0, 2000, 4000 ... 12000
      {12288, 13, 1000},  //
      {12288, 1, 20000},  // one step covers the span
      {768, 8, 100},      //
      {2058, 10, 500},    // a spectrum's span
      {10, 10, 1},        //
      {3, 10, 1},         // never below one sample
      {0, 5, 1},          // no span
      {100, 0, 1},        // no room
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NiceStep(c.span, c.maxSteps), c.step) << c.span << " / " << c.maxSteps;
  }
}

TEST(NiceTicks, TimeStepsAreRoundSecondsMinutesAndHours) {
  struct Case {
    int64_t span;
    int maxSteps;
    int64_t step;
  };
  // Time steps also take sizes such as 15 s, 15 min, 3 h, 12 h and five days. For example, 100 s
  // in 8 steps needs at least 12.5 s, so 15 s is expected. A zero span or zero room expects 1 ms.
  const Case cases[] = {
      {12 * kS, 8, 2 * kS},
      {12 * kS, 12, kS},
      {3 * kS, 10, 500 * kMs},
      {100 * kMs, 10, 10 * kMs},
      {7 * kMs, 10, kMs},
      {40 * kS, 8, 5 * kS},
      {100 * kS, 8, 15 * kS},
      {4 * kMin, 8, 30 * kS},
      {9 * kMin, 8, 2 * kMin},
      {70 * kMin, 8, 10 * kMin},
      {100 * kMin, 8, 15 * kMin},
      {5 * kH, 8, kH},
      {20 * kH, 8, 3 * kH},
      {60 * kH, 8, 12 * kH},
      {30 * 24 * kH, 8, 5 * 24 * kH},
      {0, 8, kMs},
      {kS, 0, kMs},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NiceTimeStepNs(c.span, c.maxSteps), c.step) << c.span << " / " << c.maxSteps;
  }
}

TEST(NiceTicks, FirstMultipleFromRoundsUpOnBothSidesOfZero) {
  // Rounding is towards positive infinity, so -7 goes to -5 and -1 to 0, not away from zero.
  const int64_t cases[][3] = {
      {0, 5, 0}, {1, 5, 5}, {5, 5, 5}, {-7, 5, -5}, {-5, 5, -5}, {-1, 5, 0}, {12001, 2000, 14000},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstMultipleFrom(c[0], c[1]), c[2]) << c[0];
}

TEST(NiceTicks, LabelsLoseTheirFractionOnlyWhenEveryOneIsWhole) {
  struct Case {
    std::vector<std::string_view> texts;
    bool whole;
  };
  // An empty list counts as whole, and "-0.00" is whole too.
  const Case cases[] = {
      {{"1510000.00", "1526000.00", "1590000.00"}, true},
      {{"0.00", "819.20", "1638.40"}, false},
      {{"-3.0", "-0.00", "12"}, true},
      {{"0.00", "0.01"}, false},
      {{}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(EveryFractionZero(c.texts), c.whole);

  // Negative zero loses its sign once trimmed, and a bare trailing point goes too.
  const std::pair<std::string_view, std::string_view> trimmed[] = {
      {"12.00", "12"}, {"-0.00", "0"},   {"-0", "0"},     {"12.50", "12.50"},
      {"7", "7"},      {"-4.000", "-4"}, {"100.", "100"},
  };
  for (const auto& [in, out] : trimmed) EXPECT_EQ(WithoutZeroFraction(in), out) << in;
}

}  // namespace
}  // namespace fbg::ui
