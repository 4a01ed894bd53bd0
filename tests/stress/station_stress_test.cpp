// Frames arrive over a real UDP socket while the sampler feeds the CSV writer, the jump
// monitor writes its log, and the window thread reads the tables as a refresh
// pass does and runs its resets, zeroing and configuration. Under
// ThreadSanitizer nothing may be reported; in every build the recording ends
// complete and the change log holds whole events.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/physical_value.h"
#include "link/link_controller.h"
#include "monitor/auto_configure.h"
#include "monitor/jump_monitor.h"
#include "monitor/zeroing.h"
#include "recording/csv_recording.h"
#include "recording/csv_writer.h"
#include "recording/recording_summary.h"
#include "sample/sampler.h"
#include "settings/reset_all.h"
#include "tests/core/frame_builder.h"
#include "tests/support/free_udp_port.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace fbg::test {
namespace {

using namespace std::chrono_literals;

// Sends frames of 8 channels x 10 sensors; every 50th frame sensor (1, 3)
// jumps by 2,000 pm and back.
void SendFrames(int port, const std::atomic<bool>& stop, std::atomic<int>& sent) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int f = 0; !stop.load(); ++f) {
    std::vector<std::vector<uint16_t>> ch(8);
    for (int c = 0; c < 8; ++c)
      for (int s = 0; s < 10; ++s)
        ch[c].push_back(static_cast<uint16_t>(10000 + 4000 * s + (f % 7)));
    if (f % 50 == 25) ch[1][3] += 2000;
    const Bytes frame = V1Frame(ch);
    sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    sent.fetch_add(1);
    std::this_thread::sleep_for(500us);
  }
  close(fd);
}

TEST(StationStressTest, ReceiveRecordMonitorAndWindowOperationsTogether) {
  TempDir dir;
  const std::string config = (dir / "config.ini").string();
  auto tables = std::make_unique<Tables>();
  RecordingSink sink;
  ResetAll(*tables, config);
  tables->modes.JumpMonitorOn = 1;
  tables->modes.JumpThreshold = 1000;

  JumpMonitor jumps(*tables, sink, dir.path().string());
  LinkController link(*tables, sink, &jumps);
  std::atomic<int32_t> dataStale{0};
  CsvWriter recording(sink, 512);
  recording.WriteImmediately = 0;
  Sampler sampler(*tables, SamplingGate{link.State().ReceiveRunning, dataStale}, sink,
                  {&recording});

  const int port = FreeUdpPort();
  LinkRequest request;
  request.linkKind = kLinkUdp;
  request.udpPortText = std::to_string(port);
  request.protocolIndex = kProtocolV11;
  ASSERT_EQ(link.ToggleLink(request).outcome, ToggleOutcome::Started);
  for (int i = 0; i < 200 && link.Phase() != LinkPhase::Open; ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(link.Phase(), LinkPhase::Open);

  std::atomic<bool> stopSending{false};
  std::atomic<int> sent{0};
  std::thread sender(SendFrames, port, std::cref(stopSending), std::ref(sent));
  const std::string csv = (dir / "rec.csv").string();
  ASSERT_EQ(StartCsvRecording(recording, sampler, csv, 500.0f, false).outcome,
            StartOutcome::Started);

  // The window thread: refresh-pass reads and its operations, for a while.
  double keep = 0;
  const auto until = std::chrono::steady_clock::now() + 3s;
  for (int pass = 0; std::chrono::steady_clock::now() < until; ++pass) {
    for (int k = 0; k < kSensorSlotCount; k += 3) {
      const TrendRowView row = tables->trend.Row(k);
      const int last = std::min(row.last, kTrendRowCapacity - 1);
      if (last >= 0) keep += row.At(last) + row.At(0);
      keep += tables->sensors.SensorValue[k].load(std::memory_order_relaxed);
      keep += PhysicalValue(*tables, k / 30, k % 30, 1550000.0f);
    }
    link.State().DataArrived.store(0);
    if (pass % 40 == 10) tables->modes.TrendDivisor.store(kTrendDivisors[pass % 5]);
    if (pass % 60 == 20) ZeroSensors(*tables, config, 1.0f, 0.0f, sink);
    if (pass % 60 == 40) AutoConfigureSensors(*tables, 500.0f, 0.0f, 1.0f, sink);
    if (pass % 90 == 45) ResetAll(*tables, config);
    if (pass % 25 == 0) ResetLive(*tables);
    std::this_thread::sleep_for(2ms);
  }
  volatile double sinkValue = keep;
  (void)sinkValue;

  stopSending = true;
  sender.join();
  StopCsvRecording(recording, sampler);
  ASSERT_TRUE(sampler.WaitUntilStopped(10s));
  ASSERT_TRUE(recording.WaitUntilStopped(10s));
  link.OnDestroy();
  EXPECT_TRUE(jumps.Close());

  EXPECT_GT(tables->counters.FramesDecoded.load(), 100u);
  const CsvCounts file = recording.Counts();
  const RecordingSummary summary = SummaryOf(sampler.Counts(), &file);
  EXPECT_GT(summary.rowsWritten, 100u);
  EXPECT_EQ(summary.rowsWritten, summary.samplesTaken);

  // Every event of the change log is whole: rows then one empty line.
  ASSERT_FALSE(jumps.ChangeLogPath().empty());
  std::ifstream log(jumps.ChangeLogPath(), std::ios::binary);
  std::string line;
  int rowsSinceBlank = 0, events = 0;
  std::getline(log, line);  // header
  while (std::getline(log, line)) {
    if (line == "\r") {
      EXPECT_TRUE(rowsSinceBlank == 2 || rowsSinceBlank == 3);
      rowsSinceBlank = 0;
      ++events;
    } else if (line.rfind("#", 0) != 0) {
      ++rowsSinceBlank;
    }
  }
  EXPECT_EQ(rowsSinceBlank, 0);
  EXPECT_GT(events, 0);
}

}  // namespace
}  // namespace fbg::test
