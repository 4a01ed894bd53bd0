/*
 * Tests ResetAll, which reads the sensor configuration from an INI file and clears live readings.
 * The fixture fills every configuration field with 42 and records a few peaks, so that a complete
 * reset has something to undo. Fields absent from the file, or present without a number, end up 0,
 * and an unreadable file gives all zeros. The last test writes a full table with
 * WriteAllSensorConfig through a ConfigBatch and checks that ResetAll reads it back.
 */
#include "settings/reset_all.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/peak_assignment.h"
#include "settings/config_batch.h"
#include "settings/config_keys.h"
#include "settings/sensor_config.h"
#include "tests/settings/file_bytes.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace fbg {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteBytes;

class ResetAllTest : public ::testing::Test {
 protected:
  std::string Path() const { return (dir_ / "config.ini").string(); }

  // Every configuration field of every sensor set to a value no file holds,
  // and live readings on a few sensors.
  void FillTables() {
    SensorTable& st = t_->sensors;
    for (int k = 0; k < kSensorSlotCount; ++k) {
      // Seven float fields per slot, all set to the same 42.
      for (auto* f : {st.FUNA, st.FUNB, st.FUNC, st.WL0, st.MinWL, st.MaxWL, st.TC}) f[k] = 42.0f;
      st.TCH[k] = 42;
      st.TCS[k] = 42;
    }
    // The sink only collects whatever AssignPeak reports; the test ignores it.
    test::RecordingSink sink;
    const DecodeContext ctx{*t_, sink};
    // Three peaks at each of two argument pairs, so live fields and presence are non-zero before
    // the reset.
    for (int i = 0; i < 3; ++i) {
      AssignPeak(ctx, 0, 0, 1550000.0f + i);
      AssignPeak(ctx, 31, 29, 1560000.0f + i);
    }
  }

  void ExpectEmptyLive() {
    const SensorTable& st = t_->sensors;
    // Channel presence, sensor presence, trend and every live value must be cleared.
    for (int c = 0; c < kChannelCount; ++c) EXPECT_EQ(t_->ChannelPresent[c], 0);
    for (int k = 0; k < kSensorSlotCount; ++k) {
      EXPECT_EQ(st.SensorPresent[k], 0);
      EXPECT_EQ(t_->trend.TrendLast(k), -1);
      // Pointers to members walk every live field; each one is read with load() and must be
      // exactly 0.
      for (auto f :
           {&SensorLive::LastWavelength, &SensorLive::SensorValue, &SensorLive::MinWavelengthSeen,
            &SensorLive::MaxWavelengthSeen, &SensorLive::MinValueSeen, &SensorLive::MaxValueSeen,
            &SensorLive::WavelengthStep, &SensorLive::ValueStep}) {
        // ASSERT stops at the first bad slot instead of reporting every slot.
        ASSERT_EQ((st.live[k].*f).load(), 0.0f) << k;
      }
    }
  }

  TempDir dir_;
  std::unique_ptr<Tables> t_ = std::make_unique<Tables>();
};

TEST_F(ResetAllTest, ReplacesTheConfigurationCompletely) {
  // Section names like [tcs] and keys like ch1_s1 are in lower case to check that lookup ignores
  // case; "4.9" and "abc" check the integer rule.
  WriteBytes(Path(),
             "[FUNA]\r\nCH1_S1=0.5\r\n"
             "[FUNB]\r\nCH1_S1=0.1\r\n"
             "[FUNC]\r\nCH1_S1=-3\r\n"
             "[WL0]\r\nCH1_S1=1550000.000000\r\n"
             "[MinWL]\r\nCH1_S1=1548000\r\n"
             "[MaxWL]\r\nCH1_S1=1552000\r\n"
             "[TC]\r\nCH1_S1=0.25\r\n"
             "[TCH]\r\nCH1_S1=3.000000\r\nCH2_S3=4.9\r\n"
             "[tcs]\r\nch1_s1=2\r\nCH32_S30=abc\r\n");
  fs::permissions(Path(), fs::perms::owner_read);  // read-only reads the same
  FillTables();
  ResetAll(*t_, Path());
  ExpectEmptyLive();

  const SensorTable& st = t_->sensors;
  EXPECT_EQ(st.FUNA[0], 0.5f);
  EXPECT_EQ(st.FUNB[0], 0.1f);
  EXPECT_EQ(st.FUNC[0], -3.0f);
  EXPECT_EQ(st.WL0[0], 1550000.0f);
  EXPECT_EQ(st.MinWL[0], 1548000.0f);
  EXPECT_EQ(st.MaxWL[0], 1552000.0f);
  EXPECT_EQ(st.TC[0], 0.25f);
  EXPECT_EQ(st.TCH[0], 3);
  // Lower-case [tcs] and ch1_s1 still fill TCS of slot 0.
  EXPECT_EQ(st.TCS[0], 2);
  EXPECT_EQ(st.TCH[SensorIndex(1, 2)], 4);  // cut toward zero
  // Every other field of every sensor came from the file's absence: 0.
  for (int k = 1; k < kSensorSlotCount; ++k) {
    for (auto* f : {st.FUNA, st.FUNB, st.FUNC, st.WL0, st.MinWL, st.MaxWL, st.TC})
      ASSERT_EQ(f[k], 0.0f) << k;
    // The one other slot the file sets is left out of the zero check.
    if (k != SensorIndex(1, 2)) {
      ASSERT_EQ(st.TCH[k], 0) << k;
    }
    // CH32_S30=abc counts as present with no number, so it reads 0.
    ASSERT_EQ(st.TCS[k], 0) << k;
  }
}

TEST_F(ResetAllTest, AFileThatCannotBeReadGivesZerosAndEmptyTables) {
  const std::string cases[] = {"missing", "folder", "garbage"};
  for (const std::string& which : cases) {
    // Clears what the case before left, a folder or a file.
    fs::remove_all(Path());
    if (which == "folder") fs::create_directory(Path());
    // The length of 15 keeps the embedded zero byte.
    if (which == "garbage") WriteBytes(Path(), std::string("\x00\xff[FUNA\x01\nCH1_S1", 15));
    FillTables();
    ResetAll(*t_, Path());
    ExpectEmptyLive();
    EXPECT_EQ(t_->sensors.FUNA[0], 0.0f) << which;
    // A high slot, so not only slot 0 is checked.
    EXPECT_EQ(t_->sensors.TCS[959], 0) << which;
  }
}

// What zeroing and the parameter dialog write, ResetAll reads back as it was.
TEST_F(ResetAllTest, ReadsBackAFullConfiguration) {
  SensorTable& st = t_->sensors;
  for (int k = 0; k < kSensorSlotCount; ++k) {
    // Values with decimals, so the six-decimal text rounds them.
    st.FUNA[k] = 1e-3f * k;
    st.FUNB[k] = 0.1f;
    st.FUNC[k] = -static_cast<float>(k);
    st.WL0[k] = 1510000.0f + k;
    st.MinWL[k] = 1500000.0f + k;
    st.MaxWL[k] = 1600000.0f + k;
    st.TC[k] = 0.5f;
    // The modulo keeps each integer field within its channel or sensor range.
    st.TCH[k] = k % kChannelCount;
    st.TCS[k] = k % kSensorsPerChannel;
  }
  ConfigBatch batch(Path());
  ASSERT_TRUE(WriteAllSensorConfig(batch, st));
  // Nothing reaches the file until Commit.
  ASSERT_TRUE(batch.Commit());

  // A fresh table, so every value checked comes from the file and none is left from st.
  auto fresh = std::make_unique<Tables>();
  ResetAll(*fresh, Path());
  for (int k = 0; k < kSensorSlotCount; ++k) {
    // "%f" keeps six decimals: the float read back is the one nearest the text.
    ASSERT_NEAR(fresh->sensors.FUNA[k], st.FUNA[k], 1e-6) << k;
    ASSERT_EQ(fresh->sensors.FUNB[k], st.FUNB[k]) << k;
    ASSERT_EQ(fresh->sensors.FUNC[k], st.FUNC[k]) << k;
    ASSERT_EQ(fresh->sensors.WL0[k], st.WL0[k]) << k;
    ASSERT_EQ(fresh->sensors.MinWL[k], st.MinWL[k]) << k;
    ASSERT_EQ(fresh->sensors.MaxWL[k], st.MaxWL[k]) << k;
    ASSERT_EQ(fresh->sensors.TC[k], st.TC[k]) << k;
    ASSERT_EQ(fresh->sensors.TCH[k], st.TCH[k]) << k;
    ASSERT_EQ(fresh->sensors.TCS[k], st.TCS[k]) << k;
  }
}

}  // namespace
}  // namespace fbg
