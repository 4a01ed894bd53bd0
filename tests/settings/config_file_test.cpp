// The single-value operations on config.ini and the batch that stands in for
// many of them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/limits.h"
#include "settings/config_access.h"
#include "settings/config_batch.h"
#include "settings/config_keys.h"
#include "tests/settings/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace fbg {
namespace {

namespace fs = std::filesystem;
using test::FileBytes;
using test::TempDir;
using test::WriteBytes;

// Each test gets its own temporary directory. Path names a file inside it, config.ini unless
// another name is given.
class ConfigFileTest : public ::testing::Test {
 protected:
  std::string Path(const char* name = "config.ini") const { return (dir_ / name).string(); }
  TempDir dir_;
};

TEST_F(ConfigFileTest, ValueEncodingsThroughTheFile) {
  WriteBytes(Path(),
             "[parameter]\r\n"
             "BAUT=2.9\r\n"
             "PROP=abc\r\n"
             "RATE=\r\n"
             "MinWL=1520000.5\r\n"
             "ModbusIP= 192.168.1.10 \r\n"
             "[TCH]\r\n"
             "CH2_S3=4.9\r\n");
  const std::string p = Path();
  // An integer read of 2.9 gives 2: the fraction is cut off, not rounded.
  EXPECT_EQ(ReadConfigInt(p, "parameter", "BAUT", 0), 2);
  EXPECT_EQ(ReadConfigInt(p, "parameter", "PROP", 1), 0);  // present, no number: 0
  EXPECT_EQ(ReadConfigInt(p, "parameter", "RATE", 3), 3);  // empty: default
  EXPECT_EQ(ReadConfigInt(p, "parameter", "NONE", 4), 4);  // missing key
  EXPECT_EQ(ReadConfigInt(p, "nosection", "BAUT", 5), 5);  // missing section
  EXPECT_EQ(ReadConfigFloat(p, "parameter", "MinWL", 0.0f), 1520000.5f);
  // Blanks around a value are trimmed.
  EXPECT_EQ(ReadConfigString(p, "parameter", "ModbusIP", "x"), "192.168.1.10");
  EXPECT_EQ(ReadConfigString(p, "parameter", "RATE", "dflt"), "dflt");
  // Channel and sensor are counted from 0 here and from 1 in keys, so channel 1, sensor 2 reads
  // CH2_S3.
  EXPECT_EQ(ReadSensorConfig(p, "TCH", 1, 2, 0.0f), 4.9f);
  // CH1_S1 is not in [TCH], so the default comes back.
  EXPECT_EQ(ReadSensorConfig(p, "TCH", 0, 0, -1.0f), -1.0f);
  // A missing file reads as defaults, the same as a missing key.
  EXPECT_EQ(ReadConfigInt(Path("missing.ini"), "parameter", "BAUT", 6), 6);
}

TEST_F(ConfigFileTest, SingleWritesGoToTheirSectionsInTheirFormats) {
  // The file does not exist yet; the first write creates it.
  const std::string p = Path();
  EXPECT_TRUE(WriteConfigInt(p, "COM", -1));
  EXPECT_TRUE(WriteConfigFloat(p, "MinWL", 1510000.0));
  EXPECT_TRUE(WriteConfigString(p, "ModbusIP", "10.0.0.1"));
  // Channel 31, sensor 29 becomes CH32_S30 in its own [TCS] section. Floats are written with six
  // decimals.
  EXPECT_TRUE(WriteSensorConfig(p, "TCS", 31, 29, 3.0));
  EXPECT_TRUE(WriteConfigInt(p, "com", 2));  // the same key, any case: replaced in place
  // Keys keep the order of their first write, and COM stays in its first place with its new value.
  EXPECT_EQ(FileBytes(p),
            "[parameter]\r\n"
            "COM=2\r\n"
            "MinWL=1510000.000000\r\n"
            "ModbusIP=10.0.0.1\r\n"
            "[TCS]\r\n"
            "CH32_S30=3.000000\r\n");
  EXPECT_FALSE(WriteConfigString(p, "ModbusIP", "1.2.3.4\r\nCOM=9"));  // never a line break
  // The refused write left the file as it was.
  EXPECT_EQ(ReadConfigInt(p, "parameter", "COM", 0), 2);
  EXPECT_EQ(ReadConfigString(p, "parameter", "ModbusIP", ""), "10.0.0.1");
}

// A batch leaves the very file that the same writes made one by one leave.
TEST_F(ConfigFileTest, BatchEqualsSingleWrites) {
  // A comment, a line with no '=', a blank line and LF line ends, which both ways of writing must
  // carry through alike.
  const std::string start =
      "; kept\n"
      "[FUNB]\n"
      "CH1_S2=9.000000\n"
      "junk without equals\n"
      "\n"
      "[parameter]\n"
      "BAUT=1\n";
  WriteBytes(Path("single.ini"), start);
  WriteBytes(Path("batch.ini"), start);
  ConfigBatch batch(Path("batch.ini"));
  for (int s = 0; s < 30; ++s) {
    for (std::string_view q : config::kSensorSections) {
      // Each value depends on the sensor and the section, so a write to the wrong key would show.
      // For example, s = 3 in a four-letter section gives 1.5 + 4 = 5.5.
      const double v = s * 0.5 + static_cast<double>(q.size());
      ASSERT_TRUE(WriteSensorConfig(Path("single.ini"), q, 0, s, v));
      ASSERT_TRUE(batch.WriteSensor(q, 0, s, v));
    }
  }
  ASSERT_TRUE(WriteConfigInt(Path("single.ini"), "BAUT", 2));
  ASSERT_TRUE(batch.WriteInt(config::kParameterSection, "BAUT", 2));
  EXPECT_EQ(batch.ReadInt(config::kParameterSection, "BAUT", 0), 2);  // reads see the batch
  EXPECT_EQ(FileBytes(Path("batch.ini")), start);  // nothing on disk before Commit
  ASSERT_TRUE(batch.Commit());
  EXPECT_EQ(FileBytes(Path("batch.ini")), FileBytes(Path("single.ini")));
}

// Reading a whole section in one pass answers exactly as a lookup per key.
TEST_F(ConfigFileTest, SectionReadEqualsKeyReads) {
  WriteBytes(Path(),
             "[wl0]\r\n"
             "CH1_S1=1.5\r\n"
             "ch1_s1=2.5\r\n"       // a later duplicate, any case: unseen
             "  Ch1_S2  =  3 \r\n"  // blanks and case
             "CH01_S3=4\r\n"        // not the key "CH1_S3"
             "CH1_S03=4\r\n"
             "CH+1_S4=4\r\n"
             "CH33_S1=5\r\n"  // no such channel
             "CH1_S31=5\r\n"
             "CH1_S0=5\r\n"
             "CH1_S5x=5\r\n"
             "CH2_S=5\r\n"
             "CH32_S30=abc\r\n"  // present, no number: 0
             "CH32_S29=\r\n"     // empty: the default
             "CH10_S10\r\n"      // no value line at all
             "CH10_S11=" +
                 std::string(300, '7') +
                 "\r\n"
                 "[WL0]\r\n"
                 "CH5_S5=6\r\n"  // a later duplicate section: unseen
                 "[MinWL]\r\n"
                 "CH1_S1=9\r\n");
  const ConfigBatch batch(Path());
  float section[kSensorSlotCount];
  constexpr float kDefault = -8.0f;
  // One pass fills all kSensorSlotCount entries. The section is asked for as "WL0" and found under
  // "[wl0]", so section names match in any case.
  batch.ReadSensorSection("WL0", kDefault, section);
  for (int k = 0; k < kSensorSlotCount; ++k) {
    // Slot k is channel k / kSensorsPerChannel and sensor k % kSensorsPerChannel, the layout the
    // one-pass read must match.
    ASSERT_EQ(section[k],
              batch.ReadSensor("WL0", k / kSensorsPerChannel, k % kSensorsPerChannel, kDefault))
        << k;
  }
  EXPECT_EQ(section[0], 1.5f);
  // CH1_S2 matched despite its blanks and its case.
  EXPECT_EQ(section[1], 3.0f);
  // Neither CH01_S3 nor CH1_S03 is the key CH1_S3, so sensor 3 takes the default.
  EXPECT_EQ(section[2], kDefault);
  // The last slot is CH32_S30=abc, present with no number, so it reads 0.
  EXPECT_EQ(section[kSensorSlotCount - 1], 0.0f);
  EXPECT_EQ(section[kSensorSlotCount - 2], kDefault);
}

TEST_F(ConfigFileTest, WritesToAFileThatCannotBeWrittenChangeNothing) {
  const std::string original = "[parameter]\r\nBAUT=1\r\n";
  WriteBytes(Path(), original);
  // Only read permission is left, so every write below must fail.
  fs::permissions(Path(), fs::perms::owner_read);
  EXPECT_FALSE(WriteConfigInt(Path(), "BAUT", 2));
  EXPECT_FALSE(WriteSensorConfig(Path(), "FUNA", 0, 0, 1.0));
  ConfigBatch batch(Path());
  // Its return is not checked here; the failure is asserted at Commit.
  batch.WriteInt(config::kParameterSection, "BAUT", 2);
  EXPECT_FALSE(batch.Commit());
  // None of the failed writes touched the file.
  EXPECT_EQ(FileBytes(Path()), original);
  EXPECT_EQ(ReadConfigInt(Path(), "parameter", "BAUT", 0), 1);

  // A directory stands in place of the file. Reads fall back to the default, the write fails, and
  // the directory is left as it was.
  fs::create_directory(Path("folder.ini"));
  EXPECT_EQ(ReadConfigInt(Path("folder.ini"), "parameter", "BAUT", 7), 7);
  EXPECT_FALSE(WriteConfigInt(Path("folder.ini"), "BAUT", 2));
  EXPECT_TRUE(fs::is_directory(Path("folder.ini")));
}

TEST_F(ConfigFileTest, ConfigPathIsTheCurrentDirectory) {
  const fs::path before = fs::current_path();
  // Switches to the test directory, takes ConfigPath, and switches back before any assertion.
  fs::current_path(dir_.path());
  const std::string p = ConfigPath();
  fs::current_path(before);
  // The result is compared with the canonical directory, so ConfigPath must give the resolved form
  // of the current directory.
  EXPECT_EQ(p, (fs::canonical(dir_.path()) / "config.ini").string());
}

}  // namespace
}  // namespace fbg
