/*
 * Tests for AutoConfigureSensors on the shared MonitorTest tables: each present sensor gets WL0
 * from its latest wavelength, a window of WL0 plus and minus the half-width, and the given
 * coefficients. Each row reruns it on the same tables and also checks that compensation and skip
 * settings stay as they were. Spectrum-mode rows are left unchanged, and the run writes no file.
 */
#include "monitor/auto_configure.h"

#include <filesystem>
#include <string>
#include <vector>

#include "tests/monitor/monitor_fixture.h"
#include "tests/settings/file_bytes.h"

namespace fbg::test {
namespace {

namespace fs = std::filesystem;

class AutoConfigureTest : public MonitorTest {};

TEST_F(AutoConfigureTest, PresentSensorsGetAWindowAroundTheirWavelength) {
  MarkConfiguration();
  Feed(0, 0, 1549000.0f);
  // The latest reading, 1550000, becomes WL0; the earlier one has no effect.
  Feed(0, 0, 1550000.0f);
  MakeSensorsToSkip();
  // With a half-width of -100 the bounds are kept as computed, min 1550100 above max 1549900.
  struct Row {
    float halfWidth, initial, coefficient;
    float min, max;
  } rows[] = {
      {2000.0f, 0.0f, 0.1f, 1548000.0f, 1552000.0f},  // the start-up texts
      {0.0f, 5.0f, 0.2f, 1550000.0f, 1550000.0f},     // an empty half-width
      {-100.0f, 0.0f, 0.1f, 1550100.0f, 1549900.0f},  // inverted, as typed
  };
  for (const Row& r : rows) {
    AutoConfigureSensors(T(), r.halfWidth, r.initial, r.coefficient, sink_);
    const SensorTable& st = T().sensors;
    EXPECT_EQ(st.MinWL[0], r.min);
    EXPECT_EQ(st.MaxWL[0], r.max);
    EXPECT_EQ(st.WL0[0], 1550000.0f);
    EXPECT_EQ(st.FUNB[0], r.coefficient);
    EXPECT_EQ(st.FUNC[0], r.initial);
    ExpectUntouchedCompensation(0);
    ExpectSkippedUnchanged();
  }
  // Each of the three calls posts the same status text once.
  EXPECT_EQ(sink_.StatusTexts(), std::vector<std::string>(3, "配置完成."));
}

TEST_F(AutoConfigureTest, SpectrumRowsAreNoWavelengths) {
  MarkConfiguration();
  T().modes.DeviceMode = kSpectrumMode;
  const float spectrum[] = {1.0f, 2.0f, 3.0f};
  // In spectrum mode the slot holds spectrum data, not a wavelength, so although it is marked
  // present it must stay unchanged.
  T().trend.StoreSpectrum(Slot(3, 0), spectrum, 3);
  T().sensors.SensorPresent[Slot(3, 0)] = 1;
  T().ChannelPresent[3] = 1;
  AutoConfigureSensors(T(), 2000.0f, 0.0f, 0.1f, sink_);
  ExpectUnchanged(Slot(3, 0));
}

TEST_F(AutoConfigureTest, TheSettingsFileIsNotTouched) {
  const fs::path path = dir_ / "config.ini";
  const std::string original = "[MinWL]\r\nCH1_S1=1.000000\r\n";
  WriteBytes(path, original);
  const fs::file_time_type before = fs::last_write_time(path);
  const fs::path cwd = fs::current_path();
  // The working directory is moved so that a write to a relative path would land in dir_; it is
  // restored before the checks.
  fs::current_path(dir_.path());  // where the station would look for it
  Feed(0, 0, 1550000.0f);
  AutoConfigureSensors(T(), 2000.0f, 0.0f, 0.1f, sink_);
  fs::current_path(cwd);
  EXPECT_EQ(FileBytes(path), original);
  EXPECT_EQ(fs::last_write_time(path), before);
  // A single directory entry means no file was created next to the existing one.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace fbg::test
