/*
 * Checks the graph's Y range helpers on the display options: the default range and its two-decimal
 * texts, manual ranges from the edit boxes, restoring the initial or a saved range, and the range
 * computed from physical sensor values when that box is ticked or cleared. Each helper writes
 * GraphYMin and GraphYMax into the options it is given and returns the texts for the edits, so
 * each test checks both.
 */
#include "ui/graph/graph_range.h"

#include <gtest/gtest.h>

#include "tests/ui_display/display_fixture.h"

namespace fbg::ui::test {
namespace {

using GraphRange = DisplayTest;

TEST_F(GraphRange, DefaultRangeAndItsTexts) {
  O().GraphYMin = -4;
  O().GraphYMax = 4;
  const RangeTexts t = DefaultRange(O());
  EXPECT_EQ(O().GraphYMin, 1510000.0f);
  EXPECT_EQ(O().GraphYMax, 1565000.0f);
  EXPECT_EQ(t.yMin, "1510000.00");
  EXPECT_EQ(t.yMax, "1565000.00");
}

TEST_F(GraphRange, ManualRange) {
  // lo and hi are what ReadEditNumber made of the two edits (letters read as 0).
  struct Case {
    float lo, hi;
    bool applied;
    float yMin, yMax;
    const char* status;
    const char* maxText;  // nullptr: 1020 not rewritten
  } cases[] = {
      {1520000, 1530000, true, 1520000, 1530000, "", nullptr},
      {1550000, 1550000, true, 1550000, 1550002, "", "1550002.00"},
      {0, 1560000, true, 0, 1560000, "", nullptr},
      {-3.5f, -3.5f, true, -3.5f, -1.5f, "", "-1.50"},
      {1530000, 1520000, false, 1, 2, "Error,MaxWL<MinWL.", nullptr},
      {std::numeric_limits<float>::quiet_NaN(), 5, false, 1, 2, "Error,MaxWL<MinWL.", nullptr},
  };
  // Each case starts from 1..2, so a refused case shows the range left as it was.
  for (const Case& c : cases) {
    O().GraphYMin = 1;
    O().GraphYMax = 2;
    const ManualRangeResult r = ApplyManualRange(O(), c.lo, c.hi);
    SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
    EXPECT_EQ(r.applied, c.applied);
    EXPECT_EQ(O().GraphYMin, c.yMin);
    EXPECT_EQ(O().GraphYMax, c.yMax);
    EXPECT_EQ(r.statusText, QString::fromLatin1(c.status));
    EXPECT_EQ(r.yMaxText.has_value(), c.maxText != nullptr);
    if (c.maxText) {
      EXPECT_EQ(*r.yMaxText, QString::fromLatin1(c.maxText));
    }
  }
}

TEST_F(GraphRange, RestoreClearsPhysicalCurvesAndSetsTheDefault) {
  O().DrawPhysical = true;
  O().GraphYMin = 5;
  const RangeTexts t = RestoreInitialRange(O());
  EXPECT_FALSE(O().DrawPhysical);
  EXPECT_EQ(O().GraphYMin, 1510000.0f);
  EXPECT_EQ(t.yMax, "1565000.00");
}

TEST_F(GraphRange, PhysicalRangeFromPresentSensorsOfEveryPresentChannel) {
  AddSensor(0, 0, {1550000});
  AddSensor(0, 3, {1551000});
  AddSensor(20, 1, {1552000});
  T().sensors.SensorValue[SensorIndex(0, 0)].store(12.5f);
  T().sensors.SensorValue[SensorIndex(0, 3)].store(-3.25f);
  T().sensors.SensorValue[SensorIndex(20, 1)].store(40.0f);
  // Not present: ignored whatever it holds.
  T().sensors.SensorValue[SensorIndex(0, 4)].store(1000.0f);
  O().ChannelShown[20] = 0;  // hidden channels count too
  O().RangeBoundary = 1.5f;

  // Present sensors only, hidden channel included: the lowest value -3.25 minus the boundary 1.5
  // gives -4.75, and the highest value 40 plus 1.5 gives 41.5.
  const auto t = DrawPhysicalToggled(T(), O(), true);
  ASSERT_TRUE(t.has_value());
  EXPECT_TRUE(O().DrawPhysical);
  EXPECT_EQ(O().GraphYMin, -4.75f);
  EXPECT_EQ(O().GraphYMax, 41.5f);
  EXPECT_EQ(t->yMin, "-4.75");
  EXPECT_EQ(t->yMax, "41.50");

  // Clearing the box returns to the default, not to the range before.
  const auto cleared = DrawPhysicalToggled(T(), O(), false);
  ASSERT_TRUE(cleared.has_value());
  EXPECT_FALSE(O().DrawPhysical);
  EXPECT_EQ(O().GraphYMin, 1510000.0f);
  EXPECT_EQ(O().GraphYMax, 1565000.0f);
}

TEST_F(GraphRange, PhysicalRangeWithNoValueLeavesTheRangeUnchanged) {
  O().GraphYMin = 100;
  O().GraphYMax = 200;
  // With no present sensor there is no value to range over, so no texts come back; the box still
  // counts as ticked and the range stays 100..200.
  EXPECT_FALSE(DrawPhysicalToggled(T(), O(), true).has_value());
  EXPECT_TRUE(O().DrawPhysical);
  EXPECT_EQ(O().GraphYMin, 100.0f);
  EXPECT_EQ(O().GraphYMax, 200.0f);
}

TEST_F(GraphRange, ConstantValueWithZeroBoundaryGivesAnEmptyRange) {
  AddSensor(2, 0, {1550000});
  T().sensors.SensorValue[SensorIndex(2, 0)].store(7.0f);
  O().RangeBoundary = 0;
  ASSERT_TRUE(DrawPhysicalToggled(T(), O(), true).has_value());
  // The boundary 0 around the single value 7 gives a range of 7..7.
  EXPECT_EQ(O().GraphYMin, O().GraphYMax);  // the graph copes with it
}

TEST_F(GraphRange, SavedRangeRoundTrip) {
  O().GraphYMin = 1520000.5f;
  O().GraphYMax = 1530000.25f;
  O().RangeBoundary = 3.0f;
  const SavedRange saved = RangeToSave(O());
  EXPECT_EQ(saved.MinWL, 1520000.5f);
  EXPECT_EQ(saved.MaxWL, 1530000.25f);
  EXPECT_EQ(saved.RangeAdjust, 3.0f);

  DisplayOptions fresh;
  DefaultRange(fresh);
  // The saved ends are applied over the default range, and their texts keep both decimals.
  const RangeTexts t = RestoreSavedRange(fresh, saved.MinWL, saved.MaxWL);
  EXPECT_EQ(fresh.GraphYMin, 1520000.5f);
  EXPECT_EQ(fresh.GraphYMax, 1530000.25f);
  EXPECT_EQ(t.yMin, "1520000.50");
  EXPECT_EQ(t.yMax, "1530000.25");
  EXPECT_EQ(RangeBoundaryText(2.0f), "2.00");
}

}  // namespace
}  // namespace fbg::ui::test
