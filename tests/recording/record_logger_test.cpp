// fbg-record as an unattended logger, end to end against fbg-sim over UDP on
// 127.0.0.1: tracking seeded without a window, log rotation by SIGHUP, a file
// deleted under it, rows to standard output, the no-data warning and exit
// statuses, and errors that carry the system's reason.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/record/record_options.h"
#include "fbg_version.h"
#include "tests/recording/child_process.h"
#include "tests/recording/record_run_support.h"
#include "tests/support/free_udp_port.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_queue.h"

namespace fbg::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class RecordLoggerTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Err(const std::string& name = "rec_err.txt") const { return ReadFile(dir_ / name); }

  // Starts the recorder on a free port and waits for its link line.
  std::unique_ptr<ChildProcess> StartRecorder(std::vector<std::string> args) {
    port_ = FreeUdpPort();
    args.insert(args.begin(), {"--udp", std::to_string(port_)});
    auto rec = std::make_unique<ChildProcess>(kRecordPath, args, dir_.path().string(),
                                              Path("rec_err.txt"));
    const auto line = rec->ReadLine(20s);
    EXPECT_TRUE(line && line->starts_with("link: udp port")) << Err();
    return rec;
  }

  std::unique_ptr<ChildProcess> StartSim(std::vector<std::string> args) {
    args.insert(args.end(), {"--udp", "127.0.0.1:" + std::to_string(port_)});
    return std::make_unique<ChildProcess>(kSimPath, args, dir_.path().string(), Path("sim.txt"));
  }

  TempDir dir_;
  int port_ = 0;
};

std::vector<std::string> RowsOf(const fs::path& file) { return CrLfLines(ReadFile(file)); }

// Tracking assigns only to sensors that hold a wavelength; it is seeded with
// the wavelength windows, so rows hold readings and jumps (within tracking's
// reach of 500 pm) are logged.
TEST_F(RecordLoggerTest, TrackMatchingIsSeededAndRecordsEverySensor) {
  auto rec = StartRecorder({"--match", "track", "--out", "track.csv", "--rate", "20",
                            "--no-fixed-columns", "--jump-threshold", "300"});
  {
    auto sim = StartSim({"--channels", "2", "--sensors", "3", "--rate", "200", "--duration", "2",
                         "--jump", "1:2:200:400"});
    ASSERT_EQ(sim->Wait(30s), std::optional<int>(0)) << ReadFile(dir_ / "sim.txt");
  }
  std::this_thread::sleep_for(500ms);
  rec->Signal(SIGTERM);
  ASSERT_EQ(rec->Wait(30s), std::optional<int>(0)) << Err();
  // No config.ini here: the user is told the parameters are all 0.
  EXPECT_NE(Err().find("no settings loaded"), std::string::npos) << Err();

  const auto rows = RowsOf(dir_ / "track.csv");
  ASSERT_GE(rows.size(), 20u);
  for (const std::string& row : rows) {
    const auto cells = Split(row, ',');
    ASSERT_EQ(cells.size(), 1u + 2 * (1 + 3 * 2)) << row;  // every sensor, from the first row on
    for (int c = 0; c < 2; ++c) {
      for (int s = 0; s < 3; ++s) EXPECT_GT(std::stod(cells[2 + c * 7 + 2 * s]), 1.5e6) << row;
    }
  }
  const std::string output = rec->RestOfOutput();
  const size_t at = output.find("change log: ");
  ASSERT_NE(at, std::string::npos) << output;
  const std::string log = ReadFile(output.substr(at + 12, output.find('\n', at) - at - 12));
  EXPECT_NE(log.find(",0,1,"), std::string::npos) << log;  // channel 1, sensor 2 (0-based)
}

// logrotate moves the file and sends SIGHUP; a user deletes the new one. Each
// time the recorder goes on in a file of the same name, and every row written
// is in exactly one file (or counted as gone with the deleted one).
TEST_F(RecordLoggerTest, SighupRotatesAndADeletedFileIsReplaced) {
  auto rec = StartRecorder({"--out", "log.csv", "--rate", "100", "--no-fixed-columns"});
  auto sim = StartSim({"--channels", "1", "--sensors", "2", "--rate", "200", "--duration", "20"});
  const auto waitRows = [&](size_t n) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      if (fs::exists(dir_ / "log.csv") && RowsOf(dir_ / "log.csv").size() >= n) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  ASSERT_TRUE(waitRows(30)) << Err();
  fs::rename(dir_ / "log.csv", dir_ / "log.csv.1");
  rec->Signal(SIGHUP);
  ASSERT_TRUE(waitRows(30)) << Err();
  fs::remove(dir_ / "log.csv");
  std::this_thread::sleep_for(1500ms);  // noticed within a second
  ASSERT_TRUE(waitRows(30)) << Err();
  rec->Signal(SIGINT);
  // Rows went into a deleted file: the run is not reported as a success.
  ASSERT_EQ(rec->Wait(30s), std::optional<int>(record::kExitFailure)) << Err();
  EXPECT_NE(Err().find("deleted while recording"), std::string::npos) << Err();

  const auto summary = SummaryOf(rec->RestOfOutput());
  const auto moved = RowsOf(dir_ / "log.csv.1");
  const auto last = RowsOf(dir_ / "log.csv");
  EXPECT_EQ(summary.at("files"), 3u);
  ASSERT_GT(summary.at("rows written to deleted files"), 0u);
  EXPECT_EQ(moved.size() + summary.at("rows written to deleted files") + last.size(),
            summary.at("rows written"));
  for (const auto* rows : {&moved, &last}) {
    for (const std::string& row : *rows) EXPECT_EQ(Split(row, ',').size(), 1u + 1 + 2 * 2) << row;
  }
}

// --every-frame: one row per decoded frame, none lost, each with its own
// time; with --header the file starts with the column names.
TEST_F(RecordLoggerTest, EveryFrameWritesARowPerDecodedFrame) {
  constexpr int kFrames = 2000;
  auto rec = StartRecorder({"--every-frame", "--out", "frames.csv", "--time-format", "epoch-ns",
                            "--header", "--no-fixed-columns"});
  {
    auto sim = StartSim({"--channels", "3", "--sensors", "4", "--rate", "2000", "--frames",
                         std::to_string(kFrames)});
    ASSERT_EQ(sim->Wait(30s), std::optional<int>(0)) << ReadFile(dir_ / "sim.txt");
  }
  // Every frame sent was read; the last one is given time to be decoded.
  ASSERT_TRUE(WaitUntilUdpQueueEmpty(port_, 30s));
  std::this_thread::sleep_for(300ms);
  rec->Signal(SIGTERM);
  ASSERT_EQ(rec->Wait(30s), std::optional<int>(0)) << Err();
  const auto summary = SummaryOf(rec->RestOfOutput());
  auto rows = RowsOf(dir_ / "frames.csv");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().substr(0, 21), "time,CH01,CH01_S01_wl");
  rows.erase(rows.begin());
  // The stream's last frame waits for a next start marker that never comes.
  EXPECT_GE(summary.at("frames decoded"), kFrames - 1u);
  EXPECT_EQ(summary.at("rows written"), summary.at("frames decoded"));
  EXPECT_EQ(rows.size(), summary.at("rows written"));
  EXPECT_EQ(summary.at("frames not recorded (queue full)"), 0u);
  long long previous = 0;
  for (const std::string& row : rows) {
    const auto cells = Split(row, ',');
    ASSERT_EQ(cells.size(), 1u + 3 * (1 + 4 * 2)) << row;
    const long long ns = std::stoll(cells[0]);
    EXPECT_GE(ns, previous);
    previous = ns;
  }
}

// --rotate-every: files closed on the clock's whole seconds, rows whole in
// one file each.
TEST_F(RecordLoggerTest, RotatesOnTheClock) {
  auto rec = StartRecorder({"--out", "tick.csv", "--rate", "50", "--rotate-every", "1s"});
  {
    auto sim =
        StartSim({"--channels", "1", "--sensors", "1", "--rate", "200", "--duration", "2.5"});
    ASSERT_EQ(sim->Wait(30s), std::optional<int>(0));
  }
  rec->Signal(SIGTERM);
  ASSERT_EQ(rec->Wait(30s), std::optional<int>(0)) << Err();
  const auto summary = SummaryOf(rec->RestOfOutput());
  ASSERT_GE(summary.at("rotations"), 2u);
  size_t rows = 0, files = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("tick")) continue;
    ++files;
    for (const std::string& row : RowsOf(entry.path())) {
      EXPECT_EQ(Split(row, ',').size(), 1u + 1 + 30 * 2) << name << ": " << row;
      ++rows;
    }
  }
  EXPECT_EQ(files, summary.at("rotations") + 1);
  EXPECT_EQ(rows, summary.at("rows written"));
}

// --out -: rows on standard output, the report on standard error; SIGQUIT
// stops like SIGTERM with everything written; status lines come on time.
TEST_F(RecordLoggerTest, RowsToStandardOutputAndSigquitStopsCleanly) {
  port_ = FreeUdpPort();
  ChildProcess rec(
      kRecordPath,
      {"--udp", std::to_string(port_), "--out", "-", "--rate", "50", "--status-interval", "0.5"},
      dir_.path().string(), Path("rec_err.txt"));
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (Err().find("recording: -") == std::string::npos &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_NE(Err().find("recording: -"), std::string::npos) << Err();
  {
    auto sim =
        StartSim({"--channels", "1", "--sensors", "2", "--rate", "100", "--duration", "1.5"});
    ASSERT_EQ(sim->Wait(30s), std::optional<int>(0)) << ReadFile(dir_ / "sim.txt");
  }
  rec.Signal(SIGQUIT);
  ASSERT_EQ(rec.Wait(30s), std::optional<int>(0)) << Err();
  const auto rows = CrLfLines(rec.RestOfOutput());
  const auto summary = SummaryOf(Err());
  ASSERT_GE(rows.size(), 30u);
  EXPECT_EQ(summary.at("rows written"), rows.size());
  EXPECT_EQ(summary.at("samples missed"), 0u);
  EXPECT_NE(Err().find("status: rows "), std::string::npos) << Err();
  EXPECT_NE(Err().find("link receiving"), std::string::npos) << Err();
}

// A run that never sees data warns after 5 s, says so again when frames come,
// and a run that recorded nothing ends with its own status.
TEST_F(RecordLoggerTest, WarnsWithoutDataAndWhenDataReturn) {
  auto rec = StartRecorder({"--out", "late.csv", "--rate", "20"});
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (Err().find("no data for 5 s") == std::string::npos &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_NE(Err().find("no data for 5 s"), std::string::npos) << Err();
  {
    auto sim = StartSim({"--channels", "1", "--sensors", "1", "--rate", "100", "--duration", "1"});
    ASSERT_EQ(sim->Wait(30s), std::optional<int>(0));
  }
  rec->Signal(SIGTERM);
  ASSERT_EQ(rec->Wait(30s), std::optional<int>(0)) << Err();
  EXPECT_NE(Err().find("data arriving again"), std::string::npos) << Err();
  EXPECT_GT(RowsOf(dir_ / "late.csv").size(), 0u);
}

// The system's reason, not an error number or a bare "failed".
TEST_F(RecordLoggerTest, LinkErrorsSayTheSystemsReason) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = 0;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  { std::ofstream(dir_ / "plain.txt") << "not a terminal"; }
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } rows[] = {
      {{"--udp", std::to_string(ntohs(a.sin_port))}, "Address already in use"},
      {{"--serial", Path("no-such-tty")}, "No such file or directory"},
      {{"--serial", Path("plain.txt")}, "Inappropriate ioctl for device"},  // not a terminal
  };
  for (const auto& r : rows) {
    std::vector<std::string> args = r.args;
    args.insert(args.end(), {"--out", "x.csv"});
    ChildProcess rec(kRecordPath, args, dir_.path().string(), Path("err.txt"));
    EXPECT_EQ(rec.Wait(30s), std::optional<int>(record::kExitFailure)) << r.reason;
    // The final error line itself, not only a status line before it.
    const std::string err = Err("err.txt");
    const size_t last = err.rfind("fbg-record: ");
    ASSERT_NE(last, std::string::npos) << err;
    EXPECT_NE(err.find(r.reason, last), std::string::npos) << err;
  }
  close(fd);
}

// A change log that cannot be written makes the run fail, not just a line
// on standard error. Its folder (the working folder) is gone by the time the
// first jump is logged: refused even to root.
TEST_F(RecordLoggerTest, UnwritableChangeLogFailsTheRun) {
  const fs::path gone = dir_ / "gone";
  fs::create_directory(gone);
  port_ = FreeUdpPort();
  ChildProcess rec(kRecordPath,
                   {"--udp", std::to_string(port_), "--out", Path("rows.csv"), "--rate", "20",
                    "--match", "order", "--jump-threshold", "300"},
                   gone.string(), Path("rec_err.txt"));
  ASSERT_TRUE(rec.ReadLine(20s)) << Err();
  fs::remove(gone);
  {
    auto sim = StartSim({"--channels", "1", "--sensors", "2", "--rate", "200", "--frames", "200",
                         "--jump", "1:1:100:2000"});
    ASSERT_EQ(sim->Wait(30s), std::optional<int>(0));
  }
  std::this_thread::sleep_for(300ms);
  rec.Signal(SIGTERM);
  ASSERT_EQ(rec.Wait(30s), std::optional<int>(record::kExitFailure)) << Err();
  EXPECT_NE(Err().find("change log could not be written"), std::string::npos) << Err();
  EXPECT_GT(RowsOf(dir_ / "rows.csv").size(), 0u);  // the rows themselves are fine
}

TEST_F(RecordLoggerTest, VersionAndSettingsFileNamed) {
  ChildProcess version(kRecordPath, {"--version"}, dir_.path().string(), Path("err.txt"));
  ASSERT_EQ(version.Wait(10s), std::optional<int>(0));
  EXPECT_EQ(version.RestOfOutput(), "fbg-record " FBG_VERSION "\n");

  { std::ofstream(dir_ / "rig.ini", std::ios::binary) << "[FUNB]\r\nCH1_S1=1.0\r\n"; }
  ChildProcess rec(kRecordPath,
                   {"--udp", std::to_string(FreeUdpPort()), "--out", "x.csv", "--config", "rig.ini",
                    "--duration", "0.2"},
                   dir_.path().string(), Path("err.txt"));
  EXPECT_EQ(rec.Wait(30s), std::optional<int>(record::kExitNoData));
  EXPECT_NE(Err("err.txt").find("settings: rig.ini"), std::string::npos) << Err("err.txt");
}

}  // namespace
}  // namespace fbg::test
