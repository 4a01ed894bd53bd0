/*
 * Tests zeroing against the fixture's real tables. Sensors with a reading take the dialog's
 * coefficient as FUNB, its initial value as FUNC and their latest wavelength as WL0, while the
 * fixture's skipped sensors keep their marker values. The configuration file is then rewritten
 * with every key of every sensor section and reloaded to prove it matches the tables. A file that
 * cannot be written leaves the zeroed tables in place and posts a second status text after the
 * completion text.
 */
#include "monitor/zeroing.h"

#include <filesystem>
#include <string>
#include <vector>

#include "settings/config_keys.h"
#include "settings/ini_file.h"
#include "settings/reset_all.h"
#include "settings/value_format.h"
#include "tests/monitor/monitor_fixture.h"
#include "tests/settings/file_bytes.h"

namespace fbg::test {
namespace {

namespace fs = std::filesystem;

class ZeroingTest : public MonitorTest {
 protected:
  // The config file lives in the fixture's temporary folder, so a test has no file until it writes
  // one.
  std::string Path() const { return (dir_ / "config.ini").string(); }
};

TEST_F(ZeroingTest, PresentSensorsTakeTheirWavelengthAndTheFileGetsEverySensor) {
  // A comment line, an unrelated section and one existing sensor key: the rewrite must keep the
  // first two as they are and replace only the third's value, in place.
  WriteBytes(Path(), "; kept\r\n[parameter]\r\nBAUT=1\r\n[FUNB]\r\nCH1_S5=5.000000\r\n");
  MarkConfiguration();
  Feed(0, 4, 1550000.0f);
  // The second peak on the same sensor is the one zeroing must take, so WL0 follows the latest
  // wavelength (1550012), not the first.
  Feed(0, 4, 1550012.0f);
  // The last channel and the last sensor, to cover the top of the slot range.
  Feed(31, 29, 1565000.0f);
  MakeSensorsToSkip();
  const float valueBefore = T().sensors.SensorValue[Slot(0, 4)];

  // The coefficient 0.1 goes to FUNB and the initial value 0.0 goes to FUNC of each zeroed sensor.
  ASSERT_TRUE(ZeroSensors(T(), Path(), 0.1f, 0.0f, sink_));

  const SensorTable& st = T().sensors;
  for (auto [k, w] : {std::pair{Slot(0, 4), 1550012.0f}, std::pair{Slot(31, 29), 1565000.0f}}) {
    EXPECT_EQ(st.FUNB[k], 0.1f);
    EXPECT_EQ(st.FUNC[k], 0.0f);
    EXPECT_EQ(st.WL0[k], w);
    EXPECT_EQ(st.MinWL[k], 11.0f);
    EXPECT_EQ(st.MaxWL[k], 12.0f);
    ExpectUntouchedCompensation(k);
  }
  ExpectSkippedUnchanged();
  EXPECT_EQ(st.SensorValue[Slot(0, 4)], valueBefore);  // readings are not reset by zeroing
  EXPECT_EQ(T().trend.TrendLast(Slot(0, 4)), 1);
  EXPECT_EQ(sink_.StatusTexts(), std::vector<std::string>{"归零完成."});

  // Every key of every sensor section, in the "%f" format; the rest kept.
  const std::string bytes = FileBytes(Path());
  // The file must start with the kept lines, and FUNB's existing key must be rewritten where it
  // stood, now holding the new coefficient.
  EXPECT_EQ(bytes.rfind("; kept\r\n[parameter]\r\nBAUT=1\r\n[FUNB]\r\nCH1_S5=0.100000\r\n", 0), 0u);
  const IniFile ini = IniFile::Parse(bytes);
  for (std::string_view q : config::kSensorSections) {
    for (int k = 0; k < kSensorSlotCount; ++k) {
      ASSERT_TRUE(ini.Find(q, SensorKey(k / kSensorsPerChannel, k % kSensorsPerChannel))) << q << k;
    }
  }
  // Sensor (0,4) is written as CH1_S5, because the keys count channels and sensors from one.
  EXPECT_EQ(*ini.Find("WL0", "CH1_S5"), "1550012.000000");
  // Integer fields such as TCH are written in the same "%f" form, so 1 becomes 1.000000.
  EXPECT_EQ(*ini.Find("TCH", "CH32_S30"), "1.000000");
  EXPECT_EQ(*ini.Find("FUNB", "CH11_S11"),
            "8.000000");  // unchanged sensors are written all the same

  // What is in the file is what is in the tables.
  auto reloaded = std::make_unique<Tables>();
  // Reading the file back through the normal reset path proves that the written text parses to the
  // same floats.
  ResetAll(*reloaded, Path());
  for (int k = 0; k < kSensorSlotCount; ++k) {
    ASSERT_EQ(reloaded->sensors.WL0[k], st.WL0[k]) << k;
    ASSERT_EQ(reloaded->sensors.FUNB[k], st.FUNB[k]) << k;
    ASSERT_EQ(reloaded->sensors.TCS[k], st.TCS[k]) << k;
  }
}

TEST_F(ZeroingTest, TheDialogsNumbersAsTheyCome) {
  Feed(1, 0, 1530000.5f);
  struct Row {
    float coefficient, initial;
  } rows[] = {{0.0f, 0.0f}, {-2.5f, 100.0f}, {1e-7f, -1e-7f}};
  for (const Row& r : rows) {
    ASSERT_TRUE(ZeroSensors(T(), Path(), r.coefficient, r.initial, sink_));
    EXPECT_EQ(T().sensors.FUNB[Slot(1, 0)], r.coefficient);
    EXPECT_EQ(T().sensors.FUNC[Slot(1, 0)], r.initial);
    // WL0 stays at the one fed peak in every round, because repeating the zeroing without new
    // peaks takes the same wavelength again.
    EXPECT_EQ(T().sensors.WL0[Slot(1, 0)], 1530000.5f);
  }
}

TEST_F(ZeroingTest, AFileThatCannotBeWrittenIsReportedAfterTheCompletion) {
  const std::string original = "[parameter]\r\nBAUT=1\r\n";
  WriteBytes(Path(), original);
  // A read-only file makes the write fail after the tables have already been zeroed.
  fs::permissions(Path(), fs::perms::owner_read);
  Feed(0, 0, 1550000.0f);
  EXPECT_FALSE(ZeroSensors(T(), Path(), 0.1f, 0.0f, sink_));
  EXPECT_EQ(T().sensors.WL0[0], 1550000.0f);  // the tables hold the zeroing
  // The file must be left exactly as it was, byte for byte.
  EXPECT_EQ(FileBytes(Path()), original);
  EXPECT_EQ(sink_.StatusTexts(),
            (std::vector<std::string>{"归零完成.", std::string(kConfigNotSavedText)}));
}

}  // namespace
}  // namespace fbg::test
