/*
 * Tests for the alarm-limit settings: strict number parsing that gives a reason for each
 * rejection, writing one channel's limits to an INI-style file through ConfigBatch and reading
 * them back, and the messages for damaged entries. Each kind of limit has its own section keyed
 * CHn_Sm. The keys count from one, while SensorIndex takes zero-based channel and sensor numbers,
 * so SensorIndex(1, 2) is CH2_S3. A batch changes the file only on Commit, and reading returns the
 * limits together with a list of problems.
 */
#include "monitor/alarm_limits.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "settings/config_keys.h"
#include "tests/support/temp_dir.h"

namespace fbg::test {
namespace {

// Binary mode keeps CRLF bytes as they are, so the searches below match the exact line endings.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(AlarmLimitsTest, ParsesStrictlyAndSaysWhy) {
  struct Row {
    const char* text;
    bool ok;
    bool present;
    float value;
  };
  // Empty or blank text is accepted as "no limit". Leading and trailing spaces and a plus sign are
  // allowed. 1e39 is rejected as beyond float range and 1e400 as beyond double range, and nan,
  // inf, a decimal comma and trailing text are refused as well.
  const Row rows[] = {
      {"", true, false, 0},        {"  ", true, false, 0},   {"12.5", true, true, 12.5f},
      {" -3 ", true, true, -3.0f}, {"+4", true, true, 4.0f}, {"1e3", true, true, 1000.0f},
      {"abc", false, false, 0},    {"12x", false, false, 0}, {"1e400", false, false, 0},
      {"1e39", false, false, 0},   {"nan", false, false, 0}, {"inf", false, false, 0},
      {"1,5", false, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    // The result is either a reason or an optional float: parsed-> reaches the optional and ** the
    // number inside it.
    const auto parsed = ParseAlarmNumber(r.text);
    ASSERT_EQ(parsed.Ok(), r.ok);
    if (!r.ok) {
      EXPECT_FALSE(parsed.Reason().empty());
      continue;
    }
    ASSERT_EQ(parsed->has_value(), r.present);
    if (r.present) {
      EXPECT_EQ(**parsed, r.value);
    }
  }
}

TEST(AlarmLimitsTest, RoundTripThroughTheFileKeepsOtherSections) {
  TempDir dir;
  const std::string path = (dir / "config.ini").string();
  // An unrelated section written beforehand checks that the writer keeps the other sections byte
  // for byte.
  WriteAll(path, "[FUNA]\r\nCH1_S1=2.000000\r\n");
  AlarmLimits limits;
  SensorLimits& a = limits.sensors[SensorIndex(1, 2)];
  a.loLo = -50.0f;
  a.hi = 12.5f;
  a.hysteresis = 0.5f;
  a.delayMs = 250;
  a.quantity = AlarmQuantity::Wavelength;
  limits.sensors[SensorIndex(1, 29)].hiHi = 1551000.0f;
  // Index runs after the edits; the later checks expect watched to list the two sensors that have
  // a limit, in slot order.
  limits.Index();
  {
    ConfigBatch batch(path);
    ASSERT_TRUE(WriteChannelAlarmLimits(batch, limits, 1));
    ASSERT_TRUE(batch.Commit());
  }
  const std::string bytes = ReadAll(path);
  EXPECT_NE(bytes.find("[FUNA]\r\nCH1_S1=2.000000\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("[ALARMHI]\r\nCH2_S3=12.500000\r\n"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("[ALARMDELAYMS]\r\nCH2_S3=250\r\n"), std::string::npos) << bytes;
  // CH2_S1 is sensor (1, 0), which has no limits, so no key is written for it.
  EXPECT_EQ(bytes.find("CH2_S1="), std::string::npos) << "a sensor without limits writes no key";

  const LoadedAlarmLimits back = ReadAlarmLimits(ConfigBatch(path));
  EXPECT_TRUE(back.problems.empty());
  for (int k = 0; k < kSensorSlotCount; ++k) {
    // Every slot is compared, so the slots with no limits must also read back equal to their
    // defaults.
    EXPECT_TRUE(back.limits.sensors[k] == limits.sensors[k]) << "slot " << k;
  }
  ASSERT_EQ(back.limits.watchedCount, 2);
  EXPECT_EQ(back.limits.watched[0], SensorIndex(1, 2));
  EXPECT_EQ(back.limits.watched[1], SensorIndex(1, 29));

  // Removing a limit empties its key; the file says "no limit" again.
  limits.sensors[SensorIndex(1, 2)].hi = kNoLimit;
  {
    ConfigBatch batch(path);
    ASSERT_TRUE(WriteChannelAlarmLimits(batch, limits, 1));
    ASSERT_TRUE(batch.Commit());
  }
  const LoadedAlarmLimits again = ReadAlarmLimits(ConfigBatch(path));
  EXPECT_TRUE(std::isnan(again.limits.sensors[SensorIndex(1, 2)].hi));
  EXPECT_EQ(again.limits.sensors[SensorIndex(1, 2)].loLo, -50.0f);
}

TEST(AlarmLimitsTest, DamagedValuesGiveAClearMessageAndNoLimit) {
  TempDir dir;
  const std::string path = (dir / "config.ini").string();
  // The five expected problems come from abc, 1e400, hysteresis -1, quantity 2 and delay x; the
  // empty CH1_S4 means no limit and adds no problem. These lines end in LF only.
  WriteAll(path,
           "[ALARMHI]\nCH1_S1=abc\nCH1_S2=1e400\nCH1_S3=7\nCH1_S4=\n"
           "[ALARMHYST]\nCH1_S3=-1\n[ALARMQTY]\nCH1_S3=2\n[ALARMDELAYMS]\nCH1_S3=x\n");
  const LoadedAlarmLimits loaded = ReadAlarmLimits(ConfigBatch(path));
  EXPECT_TRUE(std::isnan(loaded.limits.sensors[0].hi));
  EXPECT_TRUE(std::isnan(loaded.limits.sensors[1].hi));
  EXPECT_EQ(loaded.limits.sensors[2].hi, 7.0f);
  EXPECT_FALSE(loaded.limits.sensors[3].Any());
  // A bad hysteresis, quantity or delay falls back to 0, Value or 0, while the sensor's valid hi
  // of 7 is kept.
  EXPECT_EQ(loaded.limits.sensors[2].hysteresis, 0.0f);
  EXPECT_EQ(loaded.limits.sensors[2].delayMs, 0);
  EXPECT_EQ(loaded.limits.sensors[2].quantity, AlarmQuantity::Value);
  ASSERT_EQ(loaded.problems.size(), 5u);
  EXPECT_EQ(loaded.problems[0], path + ": [ALARMHI] CH1_S1=abc: not a number; no limit");
  EXPECT_EQ(loaded.problems[1], path + ": [ALARMHI] CH1_S2=1e400: out of range; no limit");
  // Only sensor index 2 ended up with a limit, so exactly one slot is watched.
  EXPECT_EQ(loaded.limits.watchedCount, 1);
}

}  // namespace
}  // namespace fbg::test
