// fbg-record end to end against fbg-sim over UDP on 127.0.0.1: every row
// taken ends up in a file that was closed after it or is counted as gone,
// the summary's counts add up, and a run that records nothing useful does
// not end as a success.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/record/record_options.h"
#include "tests/recording/child_process.h"
#include "tests/recording/record_run_support.h"
#include "tests/support/free_udp_port.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/temp_dir.h"

namespace fbg::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

class RecordAccountingTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Err() const { return ReadFile(dir_ / "rec_err.txt"); }

  // The recorder on a free port, once its link line is out.
  std::unique_ptr<ChildProcess> StartRecorder(std::vector<std::string> args) {
    port_ = FreeUdpPort();
    args.insert(args.begin(), {"--udp", std::to_string(port_)});
    auto rec = std::make_unique<ChildProcess>(kRecordPath, args, dir_.path().string(),
                                              Path("rec_err.txt"));
    auto line = rec->ReadLine(20s);
    if (line && line->starts_with("publishing")) line = rec->ReadLine(20s);
    EXPECT_TRUE(line && line->starts_with("link: udp port")) << Err();
    return rec;
  }

  std::unique_ptr<ChildProcess> StartSim(std::vector<std::string> args) {
    args.insert(args.end(), {"--udp", "127.0.0.1:" + std::to_string(port_)});
    return std::make_unique<ChildProcess>(kSimPath, args, dir_.path().string(), Path("sim.txt"));
  }

  bool WaitFor(const std::function<bool()>& cond, std::chrono::seconds limit = 20s) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  // Whole rows of a finished file: a torn last line is a failure.
  size_t RowsIn(const fs::path& p) const {
    return fs::exists(p) ? CrLfLines(ReadFile(p)).size() : 0;
  }
  // Rows of a file still being written, whose last line may be half there.
  static size_t RowsSoFar(const fs::path& p) {
    const std::string text = ReadFile(p);
    size_t rows = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
      ++rows;
    return rows;
  }

  TempDir dir_;
  int port_ = 0;
};

// Buffered rows wait in a bank. A file closed on the clock or after a move
// and SIGHUP must hold every row taken before it was closed, not leave them
// all to the file current at the stop.
TEST_F(RecordAccountingTest, BufferedRowsAreInTheFileThatWasClosedAfterThem) {
  {
    SCOPED_TRACE("rotation on the clock");
    auto rec = StartRecorder({"--out", "tick.csv", "--buffered", "--rate", "50", "--rotate-every",
                              "1s", "--no-fixed-columns"});
    {
      auto sim =
          StartSim({"--channels", "1", "--sensors", "1", "--rate", "200", "--duration", "3.5"});
      ASSERT_EQ(sim->Wait(30s), std::optional<int>(0));
    }
    rec->Signal(SIGTERM);
    ASSERT_EQ(rec->Wait(30s), std::optional<int>(0)) << Err();
    const auto summary = SummaryOf(rec->RestOfOutput());
    ASSERT_GE(summary.at("rotations"), 3u);
    size_t rows = 0, rotatedWithRows = 0;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("tick")) continue;
      const size_t n = RowsIn(entry.path());
      rows += n;
      if (name != "tick.csv" && n > 0) ++rotatedWithRows;
    }
    EXPECT_EQ(rows, summary.at("rows written"));
    // The first file may close before the simulator starts, the last one
    // after it ended; every one between holds rows.
    EXPECT_GE(rotatedWithRows + 2, summary.at("rotations"));
    EXPECT_GE(rotatedWithRows, 1u);
  }
  {
    SCOPED_TRACE("move and SIGHUP");
    auto rec = StartRecorder({"--out", "buf.csv", "--buffered", "--rate", "100"});
    auto sim = StartSim({"--channels", "1", "--sensors", "2", "--rate", "200", "--duration", "20"});
    std::this_thread::sleep_for(1500ms);
    fs::rename(dir_ / "buf.csv", dir_ / "buf1.csv");
    rec->Signal(SIGHUP);
    ASSERT_TRUE(WaitFor([&] { return Err().find("SIGHUP: going on") != std::string::npos; }))
        << Err();
    // Closed: everything taken so far is in it now, while the run goes on.
    const size_t moved = RowsIn(dir_ / "buf1.csv");
    EXPECT_GE(moved, 50u);
    std::this_thread::sleep_for(500ms);
    rec->Signal(SIGINT);
    ASSERT_EQ(rec->Wait(30s), std::optional<int>(0)) << Err();
    const auto summary = SummaryOf(rec->RestOfOutput());
    EXPECT_EQ(RowsIn(dir_ / "buf1.csv"), moved);
    EXPECT_GT(RowsIn(dir_ / "buf.csv"), 0u);
    EXPECT_EQ(moved + RowsIn(dir_ / "buf.csv"), summary.at("rows written"));
  }
}

// The folder holding --out removed during the run: the folder and the file
// are made again, the rows that went into the deleted file are counted and
// the run fails. When the folder cannot be made again (a file took its
// name) that is said with the system's reason, and the rows are counted.
TEST_F(RecordAccountingTest, RemovedOutputFolderIsCountedAndFailsTheRun) {
  const struct {
    const char* name;
    std::vector<std::string> more;
    bool blocked;
  } cases[] = {
      {"plain", {}, false},
      {"rotate-size and compress", {"--rotate-size", "8K", "--compress", "gzip"}, false},
      {"folder cannot be made", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_ / "out";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<std::string> args{"--out", "out/rows.csv", "--rate", "100"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    auto rec = StartRecorder(args);
    auto sim = StartSim({"--channels", "1", "--sensors", "2", "--rate", "200", "--duration", "20"});
    ASSERT_TRUE(WaitFor([&] { return RowsSoFar(folder / "rows.csv") >= 30; })) << Err();
    fs::remove_all(folder);
    if (c.blocked) {
      { std::ofstream(folder) << "in the way"; }
      ASSERT_TRUE(WaitFor([&] { return Err().find("cannot be made again") != std::string::npos; }))
          << Err();
      EXPECT_NE(Err().find("Not a directory"), std::string::npos) << Err();
      std::this_thread::sleep_for(1500ms);
    } else {
      ASSERT_TRUE(WaitFor([&] { return RowsSoFar(folder / "rows.csv") >= 30; })) << Err();
    }
    rec->Signal(SIGINT);
    ASSERT_EQ(rec->Wait(30s), std::optional<int>(record::kExitFailure)) << Err();
    EXPECT_NE(Err().find("deleted while recording"), std::string::npos) << Err();
    const auto summary = SummaryOf(rec->RestOfOutput());
    ASSERT_GT(summary.count("rows written to deleted files"), 0u) << rec->RestOfOutput();
    const uint64_t gone = summary.at("rows written to deleted files");
    EXPECT_GE(gone, 30u);
    if (c.more.empty() && !c.blocked) {
      EXPECT_EQ(RowsIn(folder / "rows.csv") + gone, summary.at("rows written"));
    }
    if (c.blocked) {
      EXPECT_EQ(gone, summary.at("rows written"));
    }
    fs::remove_all(folder);
  }
}

// A device of protocol v2.0 read as v1.1: frames are cut and decoded, but no
// peak comes out of them. No row holding only the time is written, the user
// is told once, and the run ends as one without data.
TEST_F(RecordAccountingTest, FramesWithoutPeaksGiveNoRowsAWarningAndNoDataStatus) {
  auto rec = StartRecorder({"--out", "wrong.csv", "--rate", "20", "--protocol", "v1.1"});
  {
    auto sim = StartSim({"--protocol", "v2.0", "--channels", "2", "--sensors", "2", "--rate", "100",
                         "--duration", "1.5"});
    ASSERT_EQ(sim->Wait(30s), std::optional<int>(0)) << ReadFile(dir_ / "sim.txt");
  }
  rec->Signal(SIGTERM);
  ASSERT_EQ(rec->Wait(30s), std::optional<int>(record::kExitNoData)) << Err();
  const std::string err = Err();
  const std::string warning = "frames arrive but no peak decodes: is the protocol right?";
  ASSERT_NE(err.find(warning), std::string::npos) << err;
  EXPECT_EQ(err.find(warning), err.rfind(warning)) << err;  // once
  const auto summary = SummaryOf(rec->RestOfOutput());
  EXPECT_GT(summary.at("frames decoded"), 10u);
  EXPECT_EQ(summary.at("rows written"), 0u);
  EXPECT_EQ(RowsIn(dir_ / "wrong.csv"), 0u);
}

// --every-frame stopped while frames still arrive: frames decoded after the
// stop are no drop, and the summary says how many there were.
TEST_F(RecordAccountingTest, EveryFrameCountsAddUpWhenStoppedWhileFramesArrive) {
  auto rec = StartRecorder({"--every-frame", "--out", "frames.csv"});
  auto sim = StartSim({"--channels", "2", "--sensors", "2", "--rate", "4000", "--duration", "20"});
  ASSERT_TRUE(WaitFor([&] { return RowsSoFar(dir_ / "frames.csv") >= 2000; })) << Err();
  rec->Signal(SIGTERM);
  ASSERT_EQ(rec->Wait(30s), std::optional<int>(0)) << Err();
  const std::string out = rec->RestOfOutput();
  const auto summary = SummaryOf(out);
  const uint64_t notOffered = summary.count("frames decoded but not offered to the recorder")
                                  ? summary.at("frames decoded but not offered to the recorder")
                                  : 0;
  EXPECT_EQ(
      summary.at("rows written") + summary.at("frames not recorded (queue full)") + notOffered,
      summary.at("frames decoded"))
      << out;
  EXPECT_EQ(RowsIn(dir_ / "frames.csv"), summary.at("rows written"));
}

// The wall clock steps back two hours during a run (libfaketime on the
// process, the monotonic clock left alone): rotation goes on at once and
// then every period, instead of waiting for the clock to catch up.
TEST_F(RecordAccountingTest, RotationGoesOnWhenTheClockStepsBack) {
  if (!fs::exists(kFakeTimeLibrary)) GTEST_SKIP() << "libfaketime is not installed";
  const fs::path offset = dir_ / "faketime-offset";
  { std::ofstream(offset) << "+0\n"; }
  ::setenv("LD_PRELOAD", kFakeTimeLibrary, 1);
  ::setenv("FAKETIME_TIMESTAMP_FILE", offset.c_str(), 1);
  ::setenv("FAKETIME_NO_CACHE", "1", 1);
  ::setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
  // An address-sanitized build wants its runtime loaded first; the preload
  // comes before it here, on purpose.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanBefore = asan != nullptr ? asan : "";
  ::setenv("ASAN_OPTIONS", (asanBefore + ":verify_asan_link_order=0").c_str(), 1);
  auto rec = StartRecorder({"--out", "clock.csv", "--rate", "20", "--rotate-every", "1s"});
  for (const char* name : {"LD_PRELOAD", "FAKETIME_TIMESTAMP_FILE", "FAKETIME_NO_CACHE",
                           "FAKETIME_DONT_FAKE_MONOTONIC", "ASAN_OPTIONS"}) {
    ::unsetenv(name);
  }
  if (asan != nullptr) ::setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
  auto sim = StartSim({"--channels", "1", "--sensors", "1", "--rate", "100", "--duration", "20"});
  std::this_thread::sleep_for(1500ms);
  { std::ofstream(offset) << "-7200\n"; }
  std::this_thread::sleep_for(4s);
  rec->Signal(SIGTERM);
  ASSERT_EQ(rec->Wait(30s), std::optional<int>(0)) << Err();
  const auto summary = SummaryOf(rec->RestOfOutput());
  // About one before the step, one at it and four after.
  EXPECT_GE(summary.at("rotations"), 4u) << Err();
  size_t rows = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    if (entry.path().filename().string().starts_with("clock")) rows += RowsIn(entry.path());
  }
  EXPECT_EQ(rows, summary.at("rows written"));
}

// A run that only publishes has no rows and no file: the status lines and
// the summary say what it did instead.
TEST_F(RecordAccountingTest, PublishingOnlyRunReportsSamplesNotRowsOrAFile) {
  MosquittoBroker broker;
  ASSERT_TRUE(broker.Start());
  auto rec = StartRecorder(
      {"--mqtt", broker.Url(), "--rate", "20", "--status-interval", "0.3", "--duration", "2"});
  auto sim = StartSim({"--channels", "1", "--sensors", "2", "--rate", "200", "--duration", "1.8"});
  ASSERT_EQ(rec->Wait(30s), std::optional<int>(0)) << Err();
  const std::string out = rec->RestOfOutput();
  const auto summary = SummaryOf(out);
  EXPECT_EQ(summary.count("rows written"), 0u) << out;
  EXPECT_GT(summary.at("samples taken"), 10u) << out;
  EXPECT_EQ(Err().find("file ?"), std::string::npos) << Err();
  EXPECT_NE(Err().find("status: samples "), std::string::npos) << Err();
}

}  // namespace
}  // namespace fbg::test
