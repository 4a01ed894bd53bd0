// What fbg-record says about its UDP link, end to end: the receive buffer it
// was granted at start, and the frames the system dropped before the link
// could read them, in the status line, the end report and the exit status.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/record/record_options.h"
#include "link/udp_link.h"
#include "tests/recording/child_process.h"
#include "tests/recording/record_run_support.h"
#include "tests/support/free_udp_port.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_queue.h"

namespace fbg::test {
namespace {

using namespace std::chrono_literals;

constexpr int kNetAdminBit = 12;
constexpr const char* kSetpriv = "/usr/bin/setpriv";

bool MayForceBuffers() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("CapEff:", 0) == 0) {
      return (std::stoull(line.substr(7), nullptr, 16) >> kNetAdminBit) & 1;
    }
  }
  return false;
}

long long RmemMax() {
  std::ifstream cap("/proc/sys/net/core/rmem_max");
  long long bytes = 0;
  cap >> bytes;
  return bytes;
}

struct BufferCase {
  const char* name;
  bool withoutNetAdmin;  // run through setpriv without the right to force a buffer
};

// The start line gives the buffer as granted, in the terms it was asked in,
// and says "capped" only when the grant fell short of the request.
TEST(RecordLinkReport, TheStartLineGivesTheGrantedBufferAndSaysCappedOnlyWhenItWas) {
  const BufferCase cases[] = {{"as started", false}, {"without CAP_NET_ADMIN", true}};
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool forced = MayForceBuffers() && !c.withoutNetAdmin;
    if (c.withoutNetAdmin && (!MayForceBuffers() || ::access(kSetpriv, X_OK) != 0)) continue;
    TempDir dir;
    const std::string port = std::to_string(FreeUdpPort());
    std::vector<std::string> args{"--udp", port,         "--out", "rows.csv", "--rate",
                                  "10",    "--duration", "0.2",   "--config", "/dev/null"};
    std::string program = kRecordPath;
    if (c.withoutNetAdmin) {
      args.insert(args.begin(),
                  {"--inh-caps=-net_admin", "--bounding-set=-net_admin", kRecordPath});
      program = kSetpriv;
    }
    ChildProcess rec(program, args, dir.path().string(), (dir / "err.txt").string());
    const auto line = rec.ReadLine(20s);
    ASSERT_TRUE(line) << ReadFile(dir / "err.txt");
    rec.Wait(20s);
    const long long granted = forced ? kUdpReceiveBufferRequest
                                     : std::min<long long>(kUdpReceiveBufferRequest, RmemMax());
    std::string expected = "link: udp port " + port + ", protocol v1.1, receive buffer " +
                           std::to_string(granted) + " bytes";
    if (granted < kUdpReceiveBufferRequest) {
      expected +=
          " (" + std::to_string(kUdpReceiveBufferRequest) + " asked; capped by net.core.rmem_max)";
    }
    EXPECT_EQ(*line, expected);
  }
}

// fbg-record stopped (SIGSTOP) while fbg-sim sends more than its receive
// buffer holds: the system drops the rest. Every frame sent is either
// decoded and recorded or counted as dropped, the status line and the end
// report say so, and an every-frame run that lost frames exits 1.
TEST(RecordLinkReport, FramesTheSystemDroppedAreReportedAndFailAnEveryFrameRun) {
  TempDir dir;
  const int port = FreeUdpPort();
  ChildProcess rec(kRecordPath,
                   {"--udp", std::to_string(port), "--every-frame", "--out", "frames.csv",
                    "--config", "/dev/null", "--status-interval", "0.2"},
                   dir.path().string(), (dir / "err.txt").string());
  const auto line = rec.ReadLine(20s);
  ASSERT_TRUE(line && line->starts_with("link: udp port")) << ReadFile(dir / "err.txt");
  const std::string bufferMark = "receive buffer ";
  const size_t at = line->find(bufferMark);
  ASSERT_NE(at, std::string::npos) << *line;
  const long long granted = std::stoll(line->substr(at + bufferMark.size()));
  // Four times what the buffer holds (the system counts twice the grant).
  constexpr long long kFrameBytes = 5 + 32 + 32 * 30 * 2;
  const long long frames = 8 * granted / kFrameBytes + 1000;
  ASSERT_TRUE(rec.ReadLine(20s));  // "recording: ..."
  rec.Signal(SIGSTOP);
  std::string simReport;
  {
    ChildProcess sim(kSimPath,
                     {"--udp", "127.0.0.1:" + std::to_string(port), "--channels", "32", "--sensors",
                      "30", "--rate", "0", "--frames", std::to_string(frames)},
                     dir.path().string(), (dir / "sim_err.txt").string());
    const auto simExit = sim.Wait(60s);
    rec.Signal(SIGCONT);
    ASSERT_EQ(simExit, std::optional<int>(0)) << ReadFile(dir / "sim_err.txt");
    simReport = sim.RestOfOutput();
  }
  // Every frame queued in the socket is read before the stop, so what was
  // sent is either decoded or dropped.
  ASSERT_TRUE(WaitUntilUdpQueueEmpty(port, 60s));
  std::this_thread::sleep_for(500ms);  // a status line after the drops were counted
  rec.Signal(SIGTERM);
  ASSERT_EQ(rec.Wait(30s), std::optional<int>(record::kExitFailure)) << ReadFile(dir / "err.txt");

  const auto sent = SummaryOf(simReport).at("frames sent");
  const auto summary = SummaryOf(rec.RestOfOutput());
  const auto dropped = summary.at("frames dropped by the system before reading");
  EXPECT_GT(dropped, 0u);
  EXPECT_EQ(summary.at("frames decoded") + dropped, sent) << rec.RestOfOutput();
  EXPECT_EQ(summary.at("rows written") + summary.at("frames not recorded (queue full)"),
            summary.at("frames decoded"));
  EXPECT_EQ(CrLfLines(ReadFile(dir / "frames.csv")).size(), summary.at("rows written"));
  const std::string err = ReadFile(dir / "err.txt");
  EXPECT_NE(err.find(", frames dropped by the system " + std::to_string(dropped) + "\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("fbg-record: " + std::to_string(dropped) +
                     " frames dropped by the system before they could be read"),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace fbg::test
