/*
 * Drives StepAlarmLevel through tables of timed readings and compares the events it emits,
 * rendered as "LEVEL state@ms" strings, with the expected sequence. Each case starts from a fresh
 * SensorAlarmState and feeds its readings in order, so state carries between the readings of one
 * case only. Readings are written in milliseconds and passed in as nanoseconds, and Text divides
 * back, so the expected strings stay in milliseconds. Two more tests check the limit each event
 * carries and that ClearAlarmLevels clears every raised level, highest first, leaving the state at
 * None.
 */
#include "monitor/alarm_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace fbg::test {
namespace {

// NaN stands for a reading with no value; the cases expect it to keep the current level and any
// waiting change, and the table test fails if a NaN reading yields an event.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Limits LOLO 0, LO 10, HI 90, HIHI 100 unless a case says otherwise.
SensorLimits Limits(float hysteresis = 0.0f, int32_t delayMs = 0) {
  // With hysteresis and delay at zero, a crossing takes effect at the very reading that makes it;
  // the cases pass larger values to test each one on its own.
  SensorLimits l;
  l.loLo = 0.0f;
  l.lo = 10.0f;
  l.hi = 90.0f;
  l.hiHi = 100.0f;
  l.hysteresis = hysteresis;
  l.delayMs = delayMs;
  return l;
}

struct Reading {
  int64_t ms;
  float value;
};

struct Case {
  const char* name;
  SensorLimits limits;
  std::vector<Reading> readings;
  // Every event in order, as "LEVEL state@ms".
  std::vector<std::string> expected;
};

// Integer division truncates timeNs to whole milliseconds, so a reading at 100 ms (100'000'000 ns)
// prints as "@100".
std::string Text(const AlarmEvent& e) {
  return std::string(AlarmLevelName(e.level)) + " " + std::string(AlarmStateName(e.state)) + "@" +
         std::to_string(e.timeNs / 1'000'000);
}

// The other limits keep SensorLimits' defaults; the "only a HI limit" case expects no LO or HIHI
// event even at -1000 and 1e9, so those defaults act as absent limits.
SensorLimits OnlyHi(float hi, float hysteresis = 0.0f) {
  SensorLimits l;
  l.hi = hi;
  l.hysteresis = hysteresis;
  return l;
}

const std::vector<Case>& Cases() {
  // Worked hysteresis with HI 90 and hysteresis 2: 89 and 88.5 keep HI raised, 88 (90 minus 2)
  // clears it, and 90.5 raises it again because raising uses the bare limit. On the low side, 11
  // and 11.9 keep LO raised and 12 clears it.
  static const std::vector<Case> cases = {
      {"inside stays normal", Limits(), {{0, 50}, {1, 10}, {2, 90}}, {}},
      {"each level raised and cleared",
       Limits(),
       {{0, 50}, {1, 91}, {2, 50}, {3, 9}, {4, 50}},
       {"HI raised@1", "HI cleared@2", "LO raised@3", "LO cleared@4"}},
      {"straight to HIHI raises HI then HIHI, back clears HIHI then HI",
       Limits(),
       {{0, 101}, {1, 50}},
       {"HI raised@0", "HIHI raised@0", "HIHI cleared@1", "HI cleared@1"}},
      {"straight to LOLO and back",
       Limits(),
       {{0, -1}, {1, 50}},
       {"LO raised@0", "LOLO raised@0", "LOLO cleared@1", "LO cleared@1"}},
      {"escalation HI to HIHI and back to HI",
       Limits(),
       {{0, 95}, {1, 105}, {2, 95}, {3, 50}},
       {"HI raised@0", "HIHI raised@1", "HIHI cleared@2", "HI cleared@3"}},
      {"across from HIHI to LOLO in one reading",
       Limits(),
       {{0, 105}, {1, -5}},
       {"HI raised@0", "HIHI raised@0", "HIHI cleared@1", "HI cleared@1", "LO raised@1",
        "LOLO raised@1"}},
      {"hysteresis on the high side: clears only back inside by its amount",
       Limits(2.0f),
       {{0, 91}, {1, 89}, {2, 88.5f}, {3, 88}, {4, 90.5f}},
       {"HI raised@0", "HI cleared@3", "HI raised@4"}},
      {"hysteresis on the low side",
       Limits(2.0f),
       {{0, 9}, {1, 11}, {2, 11.9f}, {3, 12}},
       {"LO raised@0", "LO cleared@3"}},
      {"hysteresis between HIHI and HI",
       Limits(2.0f),
       {{0, 101}, {1, 99}, {2, 98}, {3, 87}},
       {"HI raised@0", "HIHI raised@0", "HIHI cleared@2", "HI cleared@3"}},
      {"delay longer than the excursion: nothing",
       Limits(0.0f, 100),
       {{0, 95}, {50, 95}, {99, 95}, {100, 50}, {300, 50}},
       {}},
      {"delay shorter than the excursion: raised after it, cleared after it",
       Limits(0.0f, 100),
       {{0, 95}, {50, 95}, {100, 95}, {150, 50}, {200, 50}, {250, 50}},
       {"HI raised@100", "HI cleared@250"}},
      {"a brief return inside restarts the delay",
       Limits(0.0f, 100),
       {{0, 95}, {60, 50}, {80, 95}, {150, 95}, {180, 95}},
       {"HI raised@180"}},
      {"delay: an excursion reaching HIHI within it raises both at once",
       Limits(0.0f, 100),
       {{0, 95}, {50, 105}, {100, 105}},
       {"HI raised@100", "HIHI raised@100"}},
      {"NaN keeps the level and a waiting change",
       Limits(0.0f, 100),
       {{0, 95}, {40, kNaN}, {100, 95}, {150, kNaN}, {200, 50}, {250, kNaN}, {300, 50}},
       {"HI raised@100", "HI cleared@300"}},
      {"NaN while raised changes nothing",
       Limits(),
       {{0, 95}, {1, kNaN}, {2, kNaN}},
       {"HI raised@0"}},
      {"only a HI limit",
       OnlyHi(5.0f),
       {{0, 4}, {1, 6}, {2, -1000}, {3, 1e9f}},
       {"HI raised@1", "HI cleared@2", "HI raised@3"}},
      {"exactly on the limit is inside",
       OnlyHi(5.0f),
       {{0, 5}, {1, 5.0001f}, {2, 5}},
       {"HI raised@1", "HI cleared@2"}},
  };
  return cases;
}

TEST(AlarmLevelsTest, TableOfExcursions) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    SensorAlarmState state;
    std::vector<std::string> got;
    // Time moves only with the readings. With a 100 ms delay, an excursion starting at 0 is raised
    // at the 100 ms reading, and a return first seen at 150 clears at 250, the first reading at
    // least 100 ms later.
    for (const Reading& r : c.readings) {
      // A fresh buffer for each reading; one reading can emit several events, as in the
      // HIHI-to-LOLO case, where a single reading gives four.
      AlarmEvent out[kMaxStepEvents];
      // Channel 3 and sensor 4 are tags that each event must carry back unchanged; milliseconds
      // become nanoseconds in int64_t.
      const int n = StepAlarmLevel(state, c.limits, r.value, r.ms * 1'000'000, 3, 4, out);
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(out[i].channel, 3);
        EXPECT_EQ(out[i].sensor, 4);
        if (std::isnan(r.value)) {
          ADD_FAILURE() << "an event from a NaN reading";
        }
        EXPECT_EQ(out[i].value, r.value);
        got.push_back(Text(out[i]));
      }
    }
    // Comparing whole lists checks the order of the events as well as their content.
    EXPECT_EQ(got, c.expected);
  }
}

TEST(AlarmLevelsTest, EventsCarryTheLimitOfTheirLevel) {
  SensorAlarmState state;
  AlarmEvent out[kMaxStepEvents];
  // -3 lies below both LO (10) and LOLO (0), so one step emits two events, LO first, each carrying
  // the limit of its own level.
  ASSERT_EQ(StepAlarmLevel(state, Limits(), -3.0f, 0, 0, 0, out), 2);
  EXPECT_EQ(out[0].level, AlarmLevel::Lo);
  EXPECT_EQ(out[0].limit, 10.0f);
  EXPECT_EQ(out[1].level, AlarmLevel::LoLo);
  EXPECT_EQ(out[1].limit, 0.0f);
}

TEST(AlarmLevelsTest, ClearingForChangedLimitsClearsEveryRaisedLevel) {
  SensorAlarmState state;
  AlarmEvent out[kMaxStepEvents];
  ASSERT_EQ(StepAlarmLevel(state, Limits(), 120.0f, 0, 0, 0, out), 2);
  // There is no reading here, so the cleared events carry NaN as their value; 5 ns prints as "@0"
  // through Text's division.
  ASSERT_EQ(ClearAlarmLevels(state, Limits(), 5, 0, 0, out), 2);
  EXPECT_EQ(Text(out[0]), "HIHI cleared@0");
  EXPECT_EQ(Text(out[1]), "HI cleared@0");
  EXPECT_TRUE(std::isnan(out[0].value));
  EXPECT_EQ(state.level, AlarmLevel::None);
}

}  // namespace
}  // namespace fbg::test
