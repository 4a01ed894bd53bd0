// The jump monitor on the real receive path: the device simulator sends
// frames with one jump over UDP, the link's worker decodes them and calls the
// monitor, the window side closes the log after the worker was joined.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "link/link_controller.h"
#include "monitor/change_log_format.h"
#include "monitor/jump_monitor.h"
#include "tests/link/link_test_support.h"
#include "tests/link/sim_process.h"
#include "tests/settings/file_bytes.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace fbg::test {
namespace {

constexpr int kFrames = 200;
constexpr int kJumpFrame = 120;
constexpr float kJumpPm = 1500.0f;

// Rows "time,channel,sensor,wavelength" of the log, empty lines as "".
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", from);
    if (end == std::string::npos) break;
    out.push_back(bytes.substr(from, end - from));
    from = end + 2;
  }
  return out;
}

float WavelengthOf(const std::string& row) { return std::stof(row.substr(row.rfind(',') + 1)); }

TEST(SimJump, OneJumpOfTheDeviceIsOneEventInTheLog) {
  TempDir dir;
  auto tables = std::make_unique<Tables>();
  ClearAllTables(*tables);
  tables->modes.JumpMonitorOn = 1;
  tables->modes.JumpThreshold = 500;
  RecordingSink sink;
  JumpMonitor monitor(*tables, sink, dir.path().string());
  LinkController link(*tables, sink, &monitor);

  const int32_t port = FreeUdpPort();
  ASSERT_EQ(link.Open(UdpRequest(port, "127.0.0.1")).outcome, ToggleOutcome::Started);
  ASSERT_TRUE(WaitFor([&] { return link.Phase() == LinkPhase::Open; }));
  SimProcess sim(FBG_SIM_PATH,
                 {"--udp", "127.0.0.1:" + std::to_string(port), "--channels", "3", "--sensors", "5",
                  "--noise-pm", "0", "--drift-pm", "0", "--rate", "2000", "--frames",
                  std::to_string(kFrames), "--jump", "2:4:" + std::to_string(kJumpFrame) + ":1500"},
                 (dir / "sim.txt").string());
  ASSERT_TRUE(sim.started());
  ASSERT_TRUE(sim.Wait(std::chrono::seconds(20)));
  ASSERT_EQ(sim.exitCode(), 0);
  // Every frame, the last one too (complete by its header).
  ASSERT_TRUE(WaitFor([&] { return tables->counters.FramesDecoded.load() == kFrames; }));

  ASSERT_EQ(link.Close(), ToggleOutcome::Closed);  // the worker is joined
  ASSERT_TRUE(monitor.Close());

  const std::string name = monitor.ChangeLogName();
  ASSERT_EQ(name.rfind("CHANGLOG", 0), 0u);
  EXPECT_EQ(monitor.ChangeLogPath(), (dir / name).string());
  const std::vector<std::string> lines = Lines(FileBytes(dir / name));
  ASSERT_EQ(lines.size(), 5u);  // header, three rows, the empty line
  EXPECT_EQ(lines[0], std::string(reinterpret_cast<const char*>(kChangeLogHeaderGbk),
                                  sizeof kChangeLogHeaderGbk));
  for (int i = 1; i <= 3; ++i)
    EXPECT_NE(lines[static_cast<std::size_t>(i)].find(",1,3,"), std::string::npos);
  EXPECT_EQ(WavelengthOf(lines[1]), WavelengthOf(lines[2]));
  EXPECT_EQ(WavelengthOf(lines[3]) - WavelengthOf(lines[2]), kJumpPm);
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(sink.StatusTexts(), std::vector<std::string>{""});  // the link's opening only
}

}  // namespace
}  // namespace fbg::test
