#include "core/peak_assignment.h"

#include "tests/core/core_fixture.h"

namespace fbg::test {
namespace {

class AssignTest : public CoreTest {
 protected:
  void Assign(int c, int j, float x) { AssignPeak(Context(), c, j, x); }
  void Window(int c, int s, float lo, float hi) {
    T().sensors.MinWL[SensorIndex(c, s)] = lo;
    T().sensors.MaxWL[SensorIndex(c, s)] = hi;
  }
};

TEST_F(AssignTest, OrderMatchingUsesThePeakPosition) {
  Assign(4, 0, 1560000.0f);
  Assign(4, 1, 1520000.0f);
  Assign(4, 2, 1540000.0f);
  EXPECT_EQ(Last(4, 0), 1560000.0f);
  EXPECT_EQ(Last(4, 1), 1520000.0f);
  EXPECT_EQ(Last(4, 2), 1540000.0f);
  EXPECT_EQ(T().ChannelPresent[4].load(), 1);
}

TEST_F(AssignTest, WindowMatching) {
  T().modes.WindowMatching = 1;
  Window(0, 3, 1549000.0f, 1551000.0f);
  Window(0, 1, 0.0f, 1560000.0f);  // half a window is no window
  struct Case {
    int j;
    float x;
    std::optional<int> sensor;
  } cases[] = {
      {0, 1551000.0f, 3},  // upper edge inclusive
      {0, 1549000.0f, 3},  // lower edge inclusive
      {5, 1551000.5f, 5},  // outside every window: own position
      {1, 1555000.0f, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectSensor(T(), c.j, 0, c.x), c.sensor) << c.x;

  Window(0, 2, 1550000.0f, 1550500.0f);  // the first matching window wins
  EXPECT_EQ(SelectSensor(T(), 0, 0, 1550100.0f), 2);
}

TEST_F(AssignTest, TrackingMatchesTheNearestLastWavelength) {
  Assign(2, 0, 1550000.0f);
  Assign(2, 1, 1550600.0f);
  T().modes.DynamicTracking = 1;
  T().modes.WindowMatching = 1;  // tracking wins over windows
  Window(2, 0, 1500000.0f, 1600000.0f);
  struct Case {
    float x;
    std::optional<int> sensor;
  } cases[] = {
      {1550310.0f, 1},             // 290 < 310
      {1551200.0f, std::nullopt},  // 600 from the nearest
      {1550600.0f, 1},             // exact hit
      {1550300.0f, 0},             // tie keeps the lower index
      {1549500.5f, 0},             // 499.5 is accepted
      {1549500.0f, std::nullopt},  // 500 is not
  };
  for (const Case& c : cases) EXPECT_EQ(SelectSensor(T(), 0, 2, c.x), c.sensor) << c.x;

  // Two peaks of one frame may go to the same sensor.
  Assign(2, 0, 1550601.0f);
  Assign(2, 1, 1550602.0f);
  EXPECT_EQ(RowOf(SensorIndex(2, 1)).size(), 3u);
}

TEST_F(AssignTest, TrackingAfterAResetAssignsNothing) {
  T().modes.DynamicTracking = 1;
  Assign(0, 0, 1550000.0f);
  EXPECT_FALSE(Present(0, 0));
  EXPECT_EQ(T().ChannelPresent[0].load(), 0);
}

TEST_F(AssignTest, LiveFieldsAndExtremes) {
  const int k = SensorIndex(1, 0);
  T().sensors.FUNB[k] = 1.0f;
  T().sensors.WL0[k] = 1550000.0f;
  T().sensors.FUNC[k] = -1000.0f;  // every value negative
  const float waves[] = {1550010.0f, 1550012.5f, 1549990.0f, 1550005.0f};
  for (float w : waves) Assign(1, 0, w);
  const SensorTable& s = T().sensors;
  EXPECT_EQ(s.SensorValue[k].load(), -995.0f);
  EXPECT_EQ(s.ValueStep[k].load(), 15.0f);
  EXPECT_EQ(s.MaxValueSeen[k].load(), -987.5f);
  EXPECT_EQ(s.MinValueSeen[k].load(), -1010.0f);
  EXPECT_EQ(s.MinWavelengthSeen[k].load(), 1549990.0f);
  EXPECT_EQ(s.MaxWavelengthSeen[k].load(), 1550012.5f);
  EXPECT_EQ(s.WavelengthStep[k].load(), 15.0f);
}

TEST_F(AssignTest, FirstValueStepIsTheValueItselfAndWavelengthStepIsKept) {
  const int k = SensorIndex(0, 0);
  T().sensors.FUNC[k] = 10.0f;
  T().sensors.WavelengthStep[k] = 42.0f;  // left from before a reset
  Assign(0, 0, 1550000.0f);
  EXPECT_EQ(T().sensors.ValueStep[k].load(), 10.0f);
  EXPECT_EQ(T().sensors.WavelengthStep[k].load(), 42.0f);
}

// The row at capacity, for every divisor: the oldest sample is dropped, TrendLast
// stays at n - 1, the row stays oldest first.
TEST_F(AssignTest, RowScrollsAtItsCapacityForEveryDivisor) {
  for (uint32_t divisor : kTrendDivisors) {
    SCOPED_TRACE(divisor);
    ClearAllTables(T());
    T().modes.TrendDivisor = divisor;
    const int n = TrendRowLength(divisor);
    for (int i = 0; i <= n; ++i) Assign(0, 0, 1520000.0f + static_cast<float>(i));
    const std::vector<float> row = RowOf(0);
    ASSERT_EQ(static_cast<int>(row.size()), n);
    EXPECT_EQ(row.front(), 1520001.0f);
    EXPECT_EQ(row.back(), 1520000.0f + static_cast<float>(n));
    EXPECT_EQ(T().trend.TrendLast(0), n - 1);
    EXPECT_EQ(T().sensors.WavelengthStep[0].load(), 1.0f);
  }
}

// Raising the divisor keeps the newest samples and the step stays against the
// previous sample; lowering it lets the row grow again.
TEST_F(AssignTest, DivisorChangesKeepTheNewestSamples) {
  T().modes.TrendDivisor = 8;  // 1536
  for (int i = 0; i < 1536; ++i) Assign(0, 0, 1520000.0f + static_cast<float>(i));
  T().modes.TrendDivisor = 16;  // 768
  Assign(0, 0, 1530000.0f);
  std::vector<float> row = RowOf(0);
  ASSERT_EQ(row.size(), 768u);
  EXPECT_EQ(row[766], 1521535.0f);
  EXPECT_EQ(row.back(), 1530000.0f);
  EXPECT_EQ(T().sensors.WavelengthStep[0].load(), 1530000.0f - 1521535.0f);

  T().modes.TrendDivisor = 1;
  Assign(0, 0, 1530001.0f);
  row = RowOf(0);
  ASSERT_EQ(row.size(), 769u);
  EXPECT_EQ(row[767], 1530000.0f);
  EXPECT_EQ(row.back(), 1530001.0f);
}

// Two peaks of a frame for the same sensor and the observer sees each append.
class CountingObserver final : public PeakObserver {
 public:
  void CheckJump(int channel, int sensor, bool hasStep, float step) override {
    calls.push_back({channel, sensor, hasStep, step});
  }
  struct Call {
    int c, s;
    bool hasStep;
    float step;
  };
  std::vector<Call> calls;
};

TEST_F(AssignTest, ObserverSeesEveryAssignedPeakWithItsStep) {
  CountingObserver obs;
  DecodeContext ctx{T(), sink_, &obs};
  AssignPeak(ctx, 3, 4, 1550000.0f);
  AssignPeak(ctx, 3, 4, 1550700.0f);
  ASSERT_EQ(obs.calls.size(), 2u);
  EXPECT_FALSE(obs.calls[0].hasStep);
  EXPECT_TRUE(obs.calls[1].hasStep);
  EXPECT_EQ(obs.calls[1].step, 700.0f);
  EXPECT_EQ(obs.calls[1].c, 3);
  EXPECT_EQ(obs.calls[1].s, 4);
}

}  // namespace
}  // namespace fbg::test
