/*
 * Checks ChannelWindows against a plain scan of its rule: the first sensor whose window has both
 * edges non-zero and holds x, edges included. Set writes a layout into one channel's min and max
 * tables and loads it. ExpectRuleEverywhere then compares FirstHolding, both without a hint and
 * with every hint from -2 to kSensorsPerChannel + 1, against the scan. It tries fixed points and
 * each edge moved by up to one. Hand-built layouts and 200 seeded random ones go through the same
 * check.
 */
#include "core/channel_windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace fbg::test {
namespace {

constexpr int kChannel = 6;

struct Edges {
  float lo;
  float hi;
};

// The rule itself: the first sensor whose window, both edges set, holds x.
int FirstHoldingByRule(const std::vector<Edges>& w, float x) {
  for (int i = 0; i < static_cast<int>(w.size()); ++i) {
    // A NaN edge or a NaN x fails the comparisons, so it holds nothing; an inverted window (lo >
    // hi) holds nothing too.
    if (w[i].lo != 0.0f && w[i].hi != 0.0f && w[i].lo <= x && x <= w[i].hi) return i;
  }
  return -1;
}

class ChannelWindowsTest : public ::testing::Test {
 protected:
  void Set(const std::vector<Edges>& w) {
    for (int i = 0; i < kSensorsPerChannel; ++i) {
      // Sensors past the layout get zero edges, which also clears what the previous case in the
      // same test left there.
      const Edges e = i < static_cast<int>(w.size()) ? w[i] : Edges{0.0f, 0.0f};
      t_->sensors.MinWL[SensorIndex(kChannel, i)] = e.lo;
      t_->sensors.MaxWL[SensorIndex(kChannel, i)] = e.hi;
    }
    windows_.Load(*t_, kChannel);
  }

  // Every x at and beside each edge, with every hint including ones that are
  // no sensor: the shortcut never changes the answer.
  void ExpectRuleEverywhere(const std::vector<Edges>& w) {
    std::vector<float> xs{0.0f, -1.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()};
    for (const Edges& e : w) {
      // Near 1.5e6 the float spacing is 0.125, so edge offsets of 0.5 and 1.0 stay exact and
      // really land beside the edge.
      for (float d : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) {
        xs.push_back(e.lo + d);
        xs.push_back(e.hi + d);
      }
    }
    for (float x : xs) {
      const int expected = FirstHoldingByRule(w, x);
      ASSERT_EQ(windows_.FirstHolding(x), expected) << x;
      // Hints -2, -1, kSensorsPerChannel and kSensorsPerChannel + 1 name no sensor; the answer
      // must not depend on them either.
      for (int hint = -2; hint <= kSensorsPerChannel + 1; ++hint) {
        ASSERT_EQ(windows_.FirstHolding(x, hint), expected) << x << " hint " << hint;
      }
    }
  }

  std::unique_ptr<Tables> t_ = std::make_unique<Tables>();
  ChannelWindows windows_;
};

// Window i is centred on start + step * i with half-width half: with step 1600, a half of 700
// leaves gaps of 200, 800 makes neighbours share an edge, and 900 overlaps them by 200.
std::vector<Edges> Rising(int n, float start, float step, float half) {
  std::vector<Edges> w;
  for (int i = 0; i < n; ++i) w.push_back({start + step * i - half, start + step * i + half});
  return w;
}

TEST_F(ChannelWindowsTest, TheSensorTriedFirstNeverChangesTheAnswer) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Edges> windows;
  } cases[] = {
      {"30 rising windows apart", Rising(30, 1520000.0f, 1600.0f, 700.0f)},
      {"rising windows touching: the lower one holds the shared edge",
       Rising(30, 1520000.0f, 1600.0f, 800.0f)},
      {"rising windows overlapping", Rising(30, 1520000.0f, 1600.0f, 900.0f)},
      {"falling windows", {{1560000, 1561000}, {1550000, 1551000}, {1540000, 1541000}}},
      {"one wide window first holds the later ones",
       {{1500000, 1600000}, {1550000, 1551000}, {1552000, 1553000}}},
      {"windows missing an edge are no windows",
       {{1550000, 1551000}, {0, 1600000}, {1500000, 0}, {1552000, 1553000}}},
      {"an inverted window holds nothing and does not break the order",
       {{1550000, 1551000}, {1599000, 1500000}, {1552000, 1553000}}},
      {"a NaN edge holds nothing", {{1550000, 1551000}, {nan, 1552500}, {1552000, 1553000}}},
      {"gaps between defined windows", {{1550000, 1551000}, {0, 0}, {0, 0}, {1556000, 1557000}}},
      {"no windows", {}},
      {"negative edges", {{-5, -1}, {-0.5f, 2}, {3, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(c.windows);
    ExpectRuleEverywhere(c.windows);
  }
}

TEST_F(ChannelWindowsTest, RandomLayoutsAgreeWithTheRule) {
  // A fixed seed makes every round, and any failing layout, repeat from run to run.
  std::mt19937 random(18);
  std::uniform_real_distribution<float> edge(1549000.0f, 1551000.0f);
  std::uniform_int_distribution<int> count(0, kSensorsPerChannel);
  std::bernoulli_distribution sorted(0.5);
  for (int round = 0; round < 200; ++round) {
    std::vector<Edges> w;
    const int n = count(random);
    for (int i = 0; i < n; ++i) {
      const float a = edge(random);
      const float b = edge(random);
      // Each random window is ordered lo <= hi and lies in 1549000..1551000, so windows in one
      // layout mostly overlap.
      w.push_back({std::fmin(a, b), std::fmax(a, b)});
    }
    // Half the layouts rise without overlapping, the case the shortcut takes.
    if (sorted(random)) w = Rising(n, 1520000.0f, 1600.0f, edge(random) - 1549000.0f);
    Set(w);
    ExpectRuleEverywhere(w);
  }
}

}  // namespace
}  // namespace fbg::test
