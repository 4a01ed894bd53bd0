#include "apps/record/record_session.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "apps/record/console_sink.h"
#include "apps/record/stale_watchdog.h"
#include "core/tables.h"
#include "link/link_controller.h"
#include "monitor/jump_monitor.h"
#include "recording/recorder.h"
#include "settings/config_access.h"
#include "settings/reset_all.h"

namespace fbg::record {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRelaxed = std::memory_order_relaxed;
// How long the link may take to open (a serial port, a bind) before giving up.
constexpr std::chrono::seconds kOpenTimeout{5};
// Writing out full banks can take a while; this only bounds a hung disk.
constexpr std::chrono::hours kFlushTimeout{1};

int32_t BaudIndex(uint32_t baud) {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kBaudRates)); ++i) {
    if (kBaudRates[i] == baud) return i;
  }
  return -1;
}

const char* ProtocolName(int32_t p) {
  return p == kProtocolV10 ? "v1.0" : (p == kProtocolV20 ? "v2.0" : "v1.1");
}

void ApplyOptions(const RecordOptions& o, Tables& tables) {
  ModeFlags& m = tables.modes;
  m.WindowMatching.store(o.match == MatchMode::Window ? 1 : 0, kRelaxed);
  m.DynamicTracking.store(o.match == MatchMode::Track ? 1 : 0, kRelaxed);
  m.JumpMonitorOn.store(o.jumpThreshold ? 1 : 0, kRelaxed);
  if (o.jumpThreshold) m.JumpThreshold.store(*o.jumpThreshold, kRelaxed);
}

bool StopRequested(const std::atomic<bool>& stop) { return stop.load(std::memory_order_acquire); }

}  // namespace

int RunRecording(const RecordOptions& options, const std::atomic<bool>& stop, std::FILE* out,
                 std::FILE* err) {
  auto tables = std::make_unique<Tables>();
  const std::string configPath = ConfigPath();
  const std::string configProblem = ResetAll(*tables, configPath);
  if (!configProblem.empty()) std::fprintf(err, "fbg-record: %s\n", configProblem.c_str());
  ApplyOptions(options, *tables);

  ConsoleSink sink(err);
  std::optional<JumpMonitor> monitor;
  if (options.jumpThreshold) monitor.emplace(*tables, sink);
  LinkController link(*tables, sink, monitor ? &*monitor : nullptr);
  std::atomic<int32_t> dataStale{1};
  Recorder recorder(*tables, SamplingGate{link.State().ReceiveRunning, dataStale, &link.State().DeviceLost},
                    sink);
  recorder.FixedColumns = options.fixedColumns ? 1 : 0;
  recorder.WriteImmediately = options.buffered ? 0 : 1;
  recorder.SetSavePath(options.outPath);  // follow-up files go beside it

  LinkRequest request;
  request.linkKind = options.linkKind;
  request.portText = options.serialPath;
  request.udpPortText = std::to_string(options.udpPort);
  request.protocolIndex = options.protocol;
  request.baudIndex = BaudIndex(options.baudRate);
  const ToggleResult opened = link.Open(request);
  if (opened.outcome != ToggleOutcome::Started) {
    std::fprintf(err, "fbg-record: the link cannot be opened: %s\n", opened.messageBox.c_str());
    return kExitFailure;
  }
  const auto openDeadline = Clock::now() + kOpenTimeout;
  while (link.Phase() == LinkPhase::Opening && Clock::now() < openDeadline && !StopRequested(stop)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (link.Phase() != LinkPhase::Open && StopRequested(stop)) {
    link.OnDestroy();
    std::fprintf(out, "stopped before the link opened\nrows written: 0\nsamples dropped: 0\n"
                 "frames decoded: 0\n");
    return kExitOk;
  }
  if (link.Phase() != LinkPhase::Open) {
    link.OnDestroy();
    std::fprintf(err, "fbg-record: the link did not open%s%s\n",
                 sink.LastStatus().empty() ? "" : ": ", sink.LastStatus().c_str());
    return kExitFailure;
  }
  if (options.linkKind == kLinkUdp) {
    std::fprintf(out, "link: udp port %d, protocol %s, receive buffer %d bytes\n", options.udpPort,
                 ProtocolName(options.protocol), link.State().UdpReceiveBufferBytes.load());
  } else {
    std::fprintf(out, "link: serial %s at %u baud, protocol %s\n", options.serialPath.c_str(),
                 options.baudRate, ProtocolName(options.protocol));
  }

  const StartResult started = recorder.StartRecording(options.outPath, options.rate);
  if (!started.Started()) {
    link.OnDestroy();
    const std::string why = started.messageBox.empty() ? sink.LastStatus() : started.messageBox;
    std::fprintf(err, "fbg-record: recording did not start: %s\n", why.c_str());
    return kExitFailure;
  }
  std::fprintf(out, "recording: %s at %g Hz, %s, %s columns\n", options.outPath.c_str(),
               static_cast<double>(options.rate), options.buffered ? "buffered" : "immediate",
               options.fixedColumns ? "fixed" : "free");
  std::fflush(out);

  // The window's refresh timer in miniature: watchdog and mode resets.
  const auto start = Clock::now();
  StaleWatchdog watchdog;
  auto nextPass = start;
  while (!StopRequested(stop)) {
    if (options.durationS &&
        std::chrono::duration<double>(Clock::now() - start).count() >= *options.durationS) {
      break;
    }
    if (sink.TakeModeChanged()) ResetLive(*tables);
    const bool arrived = link.State().DataArrived.exchange(0, kRelaxed) != 0;
    dataStale.store(watchdog.Pass(arrived) ? 1 : 0, kRelaxed);
    nextPass += kRefreshPeriod;
    std::this_thread::sleep_until(nextPass);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  // No sample after this point; then the link's worker is joined (no more
  // jump rows), and the writer writes whatever the banks hold and closes.
  recorder.StopRecording();
  link.OnDestroy();
  const bool flushed = recorder.WaitUntilStopped(kFlushTimeout);
  const bool logClosed = monitor ? monitor->Close() : true;

  const RecordingSummary s = recorder.Summary();
  std::fprintf(out, "duration: %.1f s\n", seconds);
  std::fprintf(out, "rows written: %llu\n", static_cast<unsigned long long>(s.rowsWritten));
  std::fprintf(out, "samples dropped: %llu\n", static_cast<unsigned long long>(s.samplesSkipped));
  std::fprintf(out, "frames decoded: %llu\n",
               static_cast<unsigned long long>(tables->counters.FramesDecoded.load(kRelaxed)));
  if (s.filesOpened > 1) {
    std::fprintf(out, "files: %llu\n", static_cast<unsigned long long>(s.filesOpened));
  }
  if (s.rowsLost > 0) {
    std::fprintf(out, "rows lost to write errors: %llu\n",
                 static_cast<unsigned long long>(s.rowsLost));
  }
  if (monitor && !monitor->ChangeLogPath().empty()) {
    std::fprintf(out, "change log: %s\n", monitor->ChangeLogPath().c_str());
  }
  std::fflush(out);
  if (!flushed) std::fprintf(err, "fbg-record: the writer did not finish\n");
  if (!logClosed) std::fprintf(err, "fbg-record: the change log could not be written completely\n");
  return (flushed && s.rowsLost == 0) ? kExitOk : kExitFailure;
}

}  // namespace fbg::record
