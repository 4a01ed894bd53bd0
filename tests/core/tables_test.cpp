/*
 * Checks the three ways of clearing Tables. ClearAllTables empties the live state but keeps
 * configuration such as FUNB, ResetLive does the same but keeps LastWavelength, and
 * ResetTrendIndexes empties the trend rows only of present sensors in present channels.
 */
#include "core/peak_assignment.h"
#include "tests/core/core_fixture.h"

namespace fbg::test {
namespace {

class TablesTest : public CoreTest {
 protected:
  // Assigns three peaks each to slots (0,0) and (5,2), so both slots hold readings and three trend
  // samples.
  void FillSome() {
    T().modes.TrendDivisor = 16;
    for (int i = 0; i < 3; ++i) {
      AssignPeak(Context(), 0, 0, 1550000.0f + i);
      AssignPeak(Context(), 5, 2, 1560000.0f + i);
    }
  }
  void ExpectLiveCleared(bool lastWavelengthKept) {
    for (int k : {SensorIndex(0, 0), SensorIndex(5, 2)}) {
      const SensorTable& s = T().sensors;
      EXPECT_EQ(s.SensorPresent[k].load(), 0);
      EXPECT_EQ(T().trend.TrendLast(k), -1);
      EXPECT_EQ(s.SensorValue[k].load(), 0.0f);
      EXPECT_EQ(s.MinWavelengthSeen[k].load(), 0.0f);
      EXPECT_EQ(s.MaxValueSeen[k].load(), 0.0f);
      EXPECT_EQ(s.WavelengthStep[k].load(), 0.0f);
      EXPECT_EQ(s.LastWavelength[k].load() != 0.0f, lastWavelengthKept);
      // The used part of the row is zero.
      EXPECT_EQ(T().trend.Row(k).At(0), 0.0f);
    }
    EXPECT_EQ(T().ChannelPresent[5].load(), 0);
  }
};

TEST_F(TablesTest, ClearAllTablesEmptiesEverythingButTheConfiguration) {
  T().sensors.FUNB[0] = 3.0f;
  FillSome();
  ClearAllTables(T());
  ExpectLiveCleared(false);
  EXPECT_EQ(T().sensors.FUNB[0].load(), 3.0f);
}

TEST_F(TablesTest, ResetLiveKeepsLastWavelength) {
  FillSome();
  ResetLive(T());
  ExpectLiveCleared(true);
}

TEST_F(TablesTest, ResetTrendIndexesTouchesOnlyPresentSensorsOfPresentChannels) {
  FillSome();
  // Present sensor whose channel flag a reset cleared meanwhile: left alone.
  T().ChannelPresent[5] = 0;
  ResetTrendIndexes(T());
  EXPECT_EQ(T().trend.TrendLast(SensorIndex(0, 0)), -1);
  // Slot (5,2) keeps its three samples, so its last index is 2, because its channel flag was
  // cleared.
  EXPECT_EQ(T().trend.TrendLast(SensorIndex(5, 2)), 2);
  EXPECT_EQ(T().sensors.SensorPresent[0].load(), 1);
  // The other per-sensor state survives: LastWavelength is still the third peak, 1550000 + 2.
  EXPECT_EQ(T().sensors.LastWavelength[0].load(), 1550002.0f);
}

}  // namespace
}  // namespace fbg::test
