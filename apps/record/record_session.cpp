#include "apps/record/record_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/record/alarm_exec.h"
#include "apps/record/console_sink.h"
#include "apps/record/record_publishing.h"
#include "apps/record/rotation.h"
#include "apps/record/run_reports.h"
#include "apps/record/service_notify.h"
#include "apps/record/stale_watchdog.h"
#include "apps/record/track_seeding.h"
#include "core/protocol.h"
#include "core/tables.h"
#include "link/link_controller.h"
#include "link/udp_link.h"
#include "monitor/alarm_dispatcher.h"
#include "monitor/alarm_evaluator.h"
#include "monitor/alarm_limits.h"
#include "monitor/alarm_log.h"
#include "monitor/jump_monitor.h"
#include "recording/csv_recording.h"
#include "recording/csv_writer.h"
#include "recording/file_compressor.h"
#include "recording/recording_summary.h"
#include "sample/record_file.h"
#include "sample/sampler.h"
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
// How often the file is checked for having been deleted under us.
constexpr std::chrono::seconds kUnlinkCheckInterval{1};
// Where rows go with --out -.
constexpr const char* kStandardOutputPath = "/dev/stdout";

int32_t BaudIndex(uint32_t baud) {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kBaudRates)); ++i) {
    if (kBaudRates[i] == baud) return i;
  }
  return -1;
}

void ApplyOptions(const RecordOptions& o, Tables& tables) {
  ModeFlags& m = tables.modes;
  m.WindowMatching.store(o.match == MatchMode::Window ? 1 : 0, kRelaxed);
  m.DynamicTracking.store(0, kRelaxed);  // tracking is seeded first (TrackSeeding)
  m.JumpMonitorOn.store(o.jumpThreshold ? 1 : 0, kRelaxed);
  if (o.jumpThreshold) m.JumpThreshold.store(*o.jumpThreshold, kRelaxed);
}

bool StopRequested(const std::atomic<bool>& stop) { return stop.load(std::memory_order_acquire); }

// Loads the sensor parameters and says which file they came from, or why
// none was read (every parameter is then 0, so the values recorded are 0).
// The settings reader opens without blocking and refuses what is no regular
// file, and words its own reason for such files.
void LoadSettings(const std::string& path, bool quiet, Tables& tables, std::FILE* err) {
  const std::string problem = ResetAll(tables, path);
  if (!problem.empty()) {
    std::fprintf(err, "fbg-record: warning: %s\n", problem.c_str());
    return;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int e = errno;
    std::fprintf(err,
                 "fbg-record: warning: no settings loaded: %s: %s; every sensor parameter is 0 "
                 "(values are recorded as 0)\n",
                 path.c_str(), ErrorText(e).c_str());
    return;
  }
  if (!quiet) std::fprintf(err, "settings: %s\n", path.c_str());
}

// The reason a link did not open, in the system's words where we know them.
std::string LinkFailureReason(const RecordOptions& options, const LinkController& link,
                              const ConsoleSink& sink) {
  std::string why = sink.LastStatus();
  if (options.linkKind != kLinkSerial) return why;
  const int e = link.State().SerialOpenErrno.load(kRelaxed);
  if (e == 0) return why;
  why = options.serialPath + ": " + ErrorText(e);
  if (e == EACCES || e == EPERM) {
    why += " (the user needs to be in the 'dialout' group, or another right to the device)";
  } else if (e == EBUSY) {
    why += " (another program has the port open)";
  }
  return why;
}

int64_t LocalUtcOffset(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_gmtoff;
}

// Rotates the file under a free time-stamped name; the name, or "" when the
// rotation failed (the CSV writer posted why).
// A name is free only when neither it nor its compressed forms exist (a file
// compressed a moment ago must not be overwritten by the next one's result).
bool NameTaken(const std::string& name) {
  struct stat st {};
  for (const std::string& n : {name, CompressedName(name, CompressionKind::Zstd),
                               CompressedName(name, CompressionKind::Gzip)}) {
    if (::lstat(n.c_str(), &st) == 0) return true;
  }
  return false;
}

std::string Rotate(CsvWriter& csv, const std::string& outPath) {
  const RecordTime now = LocalTimeOf(std::time(nullptr));
  std::string name = RotatedFileName(outPath, now);
  for (int attempt = 1; NameTaken(name); ++attempt) name = RotatedFileName(outPath, now, attempt);
  return csv.RotateFile(name) ? name : std::string();
}

const char* LinkStateText(const LinkController& link, bool stale) {
  if (link.Phase() != LinkPhase::Open) return "closed";
  if (link.State().DeviceLost.load(kRelaxed) != 0) return "device lost";
  return stale ? "no data" : "receiving";
}

void PrintCount(std::FILE* out, const char* name, uint64_t n) {
  std::fprintf(out, "%s: %llu\n", name, static_cast<unsigned long long>(n));
}

// The alarm limits of the settings file, its damaged values told as
// warnings. Reading them again when the file changes is how a new limit
// takes effect without a restart.
AlarmLimits LoadAlarmLimits(const std::string& path, std::FILE* err) {
  const LoadedAlarmLimits loaded = ReadAlarmLimits(ConfigBatch(path));
  for (const std::string& p : loaded.problems)
    std::fprintf(err, "fbg-record: warning: %s\n", p.c_str());
  return loaded.limits;
}

// What identifies one version of the settings file: a rewrite (always a
// rename into place) changes the inode or the time.
struct FileStamp {
  ino_t inode = 0;
  int64_t mtimeNs = -1;
  off_t size = -1;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return FileStamp{st.st_ino,
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                   st.st_size};
}

// "CH1_S2 HI, CH3_S4 LOLO" for the service's status text; "" when none.
std::string RaisedText(const std::vector<ActiveAlarm>& active) {
  std::string text;
  for (const ActiveAlarm& a : active) {
    if (!text.empty()) text += ", ";
    text += "CH" + std::to_string(a.channel + 1) + "_S" + std::to_string(a.sensor + 1) + " " +
            std::string(AlarmLevelName(a.level));
  }
  return text;
}

}  // namespace

int RunRecording(const RecordOptions& options, const RunSignals& signals, std::FILE* out,
                 std::FILE* err) {
  // The options name a version of the table; anything else is refused, never
  // taken for a neighbour.
  const ProtocolLayout* protocol = ProtocolById(options.protocol);
  if (protocol == nullptr) {
    std::fprintf(err, "fbg-record: protocol %d is none of %s\n", static_cast<int>(options.protocol),
                 ProtocolNameList().c_str());
    return kExitFailure;
  }
  const bool toStdout = options.outPath == kStandardOutputName;
  if (toStdout) out = err;  // standard output carries the rows
  const std::string filePath = toStdout ? kStandardOutputPath : options.outPath;
  const bool toFile = !options.outPath.empty();
  const bool publishes = !options.mqtt.url.empty();

  auto tables = std::make_unique<Tables>();
  const std::string settingsPath = options.configPath.empty() ? ConfigPath() : options.configPath;
  LoadSettings(settingsPath, options.quiet, *tables, err);
  ApplyOptions(options, *tables);
  FileStamp settingsStamp = StampOf(settingsPath);
  // Declared before the link, whose worker calls it: it goes after the
  // worker has been joined.
  AlarmEvaluator alarms(*tables);
  alarms.SetLimits(LoadAlarmLimits(settingsPath, err));

  ConsoleSink sink(err);
  // Declared before the sampler, which hands them samples: they go last.
  Publisher publisher(sink);
  CsvWriter csv(sink);
  if (publishes) {
    PublishConfig given;
    given.sensorTable = &tables->sensors;  // tables outlive the publisher (declared first)
    const Result<PublishConfig> config = MakePublishConfig(options, given);
    const Status started = config ? publisher.Start(*config) : Status(config.GetProblem());
    if (!started) {
      std::fprintf(err, "fbg-record: publishing cannot start: %s\n", started.Reason().c_str());
      return kExitFailure;
    }
    if (!options.quiet) {
      std::fprintf(out, "%s\n", PublishingLine(options, publisher.TopicPrefix()).c_str());
    }
  }
  std::optional<JumpMonitor> monitor;
  if (options.jumpThreshold) monitor.emplace(*tables, sink);
  // The alarm events' consumers, declared before the dispatcher that calls
  // them.
  AlarmLog alarmLog;
  if (!options.alarmLogPath.empty()) {
    if (const Status opened = alarmLog.Open(options.alarmLogPath); !opened) {
      std::fprintf(err, "fbg-record: %s\n", opened.Reason().c_str());
      return kExitFailure;
    }
  }
  AlarmExecRunner alarmExec(
      options.alarmExec,
      std::chrono::milliseconds(static_cast<int64_t>(options.alarmExecTimeoutS * 1000.0)), err);
  std::vector<AlarmEventSink*> alarmSinks;
  if (!options.alarmLogPath.empty()) alarmSinks.push_back(&alarmLog);
  if (!options.alarmExec.empty()) alarmSinks.push_back(&alarmExec);
  if (publishes) alarmSinks.push_back(&publisher);  // PREFIX/alarms, PREFIX/alarm-state
  AlarmDispatcher alarmDispatcher(*tables, alarms.Queue(), std::move(alarmSinks));
  if (!options.alarmExec.empty()) alarmExec.Start();
  alarmDispatcher.Start();
  if (monitor) monitor->SendJumpsTo(&alarms);
  LinkController link(*tables, sink, monitor ? &*monitor : nullptr);
  // Every reading of every sensor with limits, on the receive worker.
  link.AddFrameObserver(alarms);
  std::atomic<int32_t> dataStale{1};
  csv.FixedColumns = options.fixedColumns ? 1 : 0;
  csv.WriteImmediately = options.buffered ? 0 : 1;
  csv.SetSavePath(filePath);  // follow-up files go beside it
  csv.TimeFormat = static_cast<uint8_t>(options.timeFormat);
  csv.Header = options.header ? 1 : 0;
  // The one sample pipeline: the sampler hands every sample to the file and
  // to the publisher, each where asked for.
  std::vector<SampleSink*> sinks;
  if (toFile) sinks.push_back(&csv);
  if (publishes) sinks.push_back(&publisher);
  Sampler sampler(*tables,
                  SamplingGate{link.State().ReceiveRunning, dataStale, &link.State().FramesAtOpen,
                               &link.State().DeviceLost},
                  sink, std::move(sinks));
  // The worker hands every decoded frame to the sampler; the link is always
  // closed (its worker joined) before the sampler goes.
  if (options.everyFrame) link.AddFrameObserver(sampler);
  const auto summary = [&] {
    const CsvCounts file = csv.Counts();
    return SummaryOf(sampler.Counts(), toFile ? &file : nullptr);
  };
  TrackSeeding seeding;
  if (options.match == MatchMode::Track) seeding.Restart(*tables);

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
  while (link.Phase() == LinkPhase::Opening && Clock::now() < openDeadline &&
         !StopRequested(signals.stop)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (link.Phase() != LinkPhase::Open && StopRequested(signals.stop)) {
    link.OnDestroy();
    if (!options.quiet) {
      std::fprintf(out,
                   "stopped before the link opened\n%s: 0\nsamples dropped: 0\n"
                   "samples missed: 0\nframes decoded: 0\n",
                   toFile ? "rows written" : "samples taken");
    }
    return kExitNoData;
  }
  if (link.Phase() != LinkPhase::Open) {
    link.OnDestroy();
    const std::string why = LinkFailureReason(options, link, sink);
    std::fprintf(err, "fbg-record: the link did not open%s%s\n", why.empty() ? "" : ": ",
                 why.c_str());
    return kExitFailure;
  }
  if (!options.quiet) {
    if (options.linkKind == kLinkUdp) {
      std::fprintf(out, "link: udp port %d, protocol %.*s, %s\n", options.udpPort,
                   static_cast<int>(protocol->name.size()), protocol->name.data(),
                   ReceiveBufferText(link.State().UdpReceiveBufferBytes.load(kRelaxed),
                                     kUdpReceiveBufferRequest)
                       .c_str());
    } else {
      std::fprintf(out, "link: serial %s at %u baud, protocol %.*s\n", options.serialPath.c_str(),
                   options.baudRate, static_cast<int>(protocol->name.size()),
                   protocol->name.data());
    }
  }

  const StartResult started =
      toFile ? StartCsvRecording(csv, sampler, filePath, options.rate, options.everyFrame)
             : sampler.Start(options.rate, options.everyFrame);
  if (!started.Started()) {
    link.OnDestroy();
    std::fprintf(err, "fbg-record: recording did not start: %s\n", started.reason.c_str());
    return kExitFailure;
  }
  if (!options.quiet && toFile) {
    if (options.everyFrame) {
      std::fprintf(out, "recording: %s every frame, %s columns\n", options.outPath.c_str(),
                   options.fixedColumns ? "fixed" : "free");
    } else {
      std::fprintf(out, "recording: %s at %g Hz, %s, %s columns\n", options.outPath.c_str(),
                   static_cast<double>(options.rate), options.buffered ? "buffered" : "immediate",
                   options.fixedColumns ? "fixed" : "free");
    }
  }
  std::fflush(out);
  ServiceNotifier service;
  service.Ready();

  std::optional<FileCompressor> compressor;
  if (options.compress) {
    compressor.emplace(*options.compress, [err](const std::string& path, const CompressResult& r) {
      if (!r.ok)
        std::fprintf(err, "fbg-record: compression of %s failed: %s\n", path.c_str(),
                     r.error.c_str());
    });
  }
  const auto wallNow = [] { return std::chrono::system_clock::now(); };
  const auto utcOffsetAt = [](std::chrono::system_clock::time_point t) {
    return LocalUtcOffset(std::chrono::system_clock::to_time_t(t));
  };
  std::optional<RotationSchedule> rotationSchedule;
  if (options.rotateEveryS) {
    const auto wall = wallNow();
    rotationSchedule.emplace(*options.rotateEveryS, Clock::now(), wall, utcOffsetAt(wall));
  }
  uint64_t rotations = 0;
  const auto rotate = [&] {
    const std::string closed = Rotate(csv, filePath);
    if (closed.empty()) return;
    ++rotations;
    if (!options.quiet) std::fprintf(err, "fbg-record: closed %s\n", closed.c_str());
    if (compressor) compressor->Enqueue(closed);
  };

  const double statusInterval =
      options.statusIntervalS.value_or(::isatty(fileno(err)) ? kTerminalStatusInterval : 0.0);

  // The window's refresh timer in miniature: watchdog, mode resets, seeding.
  const auto start = Clock::now();
  StaleWatchdog watchdog;
  NoDataWarning noData(start);
  NoPeakWarning noPeak;
  auto nextPass = start;
  auto nextUnlinkCheck = start + kUnlinkCheckInterval;
  auto nextStatus = start + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(statusInterval));
  uint64_t rowsAtStatus = 0;
  auto lastStatusAt = start;
  bool fileGone = false;  // deleted and not yet made again
  auto nextSettingsCheck = start + kUnlinkCheckInterval;
  std::string raisedShown;
  uint64_t framesSeen = 0;
  while (!StopRequested(signals.stop)) {
    const auto now = Clock::now();
    if (options.durationS &&
        std::chrono::duration<double>(now - start).count() >= *options.durationS) {
      break;
    }
    if (sink.TakeModeChanged()) {
      ResetLive(*tables);
      if (options.match == MatchMode::Track) seeding.Restart(*tables);
    }
    if (options.match == MatchMode::Track) seeding.Pass(*tables);
    const bool arrived = link.State().DataArrived.exchange(0, kRelaxed) != 0;
    const bool stale = watchdog.Pass(arrived);
    dataStale.store(stale ? 1 : 0, kRelaxed);

    const uint64_t frames = tables->counters.FramesDecoded.load(kRelaxed);
    if (const auto line = noData.Pass(now, frames)) std::fprintf(err, "%s\n", line->c_str());
    if (const auto line = noPeak.Pass(frames, tables->counters.PeaksAssigned.load(kRelaxed))) {
      std::fprintf(err, "%s\n", line->c_str());
    }
    if (frames != framesSeen) service.Alive();  // the watchdog is fed only while data flow
    framesSeen = frames;

    if (signals.reopen.exchange(false, std::memory_order_acq_rel) && !toStdout && toFile) {
      if (csv.ReopenFile() && !options.quiet) {
        std::fprintf(err, "fbg-record: SIGHUP: going on in a new %s\n", options.outPath.c_str());
      }
    }
    if (options.rotateSize && csv.FileSize() >= *options.rotateSize) rotate();
    if (rotationSchedule) {
      const auto wall = wallNow();
      if (rotationSchedule->Due(Clock::now(), wall, utcOffsetAt(wall))) rotate();
    }
    if (!toStdout && toFile && now >= nextUnlinkCheck) {
      nextUnlinkCheck = now + kUnlinkCheckInterval;
      if (const auto gone = csv.ReplaceUnlinkedFile()) {
        if (gone->replaced) {
          std::fprintf(err,
                       "fbg-record: warning: the recording file was deleted while recording (%llu "
                       "rows went into it); going on in a new file of the same name\n",
                       static_cast<unsigned long long>(gone->rows));
          fileGone = false;
        } else if (!fileGone) {
          fileGone = true;
          std::fprintf(err,
                       "fbg-record: warning: the recording file was deleted while recording and "
                       "cannot be made again: %s: %s; rows are lost until it can (retrying every "
                       "second)\n",
                       filePath.c_str(), ErrorText(gone->error).c_str());
        }
      }
    }
    if (now >= nextSettingsCheck) {
      nextSettingsCheck = now + kUnlinkCheckInterval;
      if (const FileStamp stamp = StampOf(settingsPath); !(stamp == settingsStamp)) {
        settingsStamp = stamp;
        alarms.SetLimits(LoadAlarmLimits(settingsPath, err));
        if (!options.quiet) {
          std::fprintf(err, "fbg-record: alarm limits read again from %s\n", settingsPath.c_str());
        }
      }
    }
    if (const std::string raised = RaisedText(alarmDispatcher.Active()); raised != raisedShown) {
      raisedShown = raised;
      service.Status(raised.empty() ? "recording" : "recording; raised: " + raised);
    }
    if (statusInterval > 0.0 && now >= nextStatus) {
      nextStatus += std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(statusInterval));
      const RecordingSummary s = summary();
      const double elapsed = std::chrono::duration<double>(now - lastStatusAt).count();
      StatusFigures f;
      f.toFile = toFile;
      f.rows = s.rowsWritten;
      f.samples = s.samplesTaken;
      f.fileBytes = toStdout ? -1 : csv.FileSize();
      f.samplesMissed = s.missedDeadlines;
      f.link = LinkStateText(link, stale);
      const uint64_t counted = toFile ? s.rowsWritten : s.samplesTaken;
      if (options.linkKind == kLinkUdp) {
        f.systemDrops = static_cast<int64_t>(link.State().SystemDrops.load(kRelaxed));
      }
      std::string line =
          StatusLine(f, elapsed > 0 ? static_cast<double>(counted - rowsAtStatus) / elapsed : 0.0);
      if (publishes) line += ", " + PublisherStatusText(publisher.Status());
      if (alarms.Watching()) {
        const AlarmDispatcher::Counts a = alarmDispatcher.GetCounts();
        line += ", alarms " + std::to_string(a.activeAlarms) + ", warnings " +
                std::to_string(a.activeWarnings) + " (" + std::to_string(a.raised) + " raised)";
      }
      std::fprintf(err, "%s\n", line.c_str());
      rowsAtStatus = counted;
      lastStatusAt = now;
    }
    nextPass += kRefreshPeriod;
    std::this_thread::sleep_until(nextPass);
  }
  service.Stopping();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  // No sample after this point; then the link's worker is joined (no more
  // jump rows), and the writer writes whatever the banks hold and closes.
  StopCsvRecording(csv, sampler);
  link.OnDestroy();
  const bool flushed =
      sampler.WaitUntilStopped(kFlushTimeout) && csv.WaitUntilStopped(kFlushTimeout);
  const bool logClosed = monitor ? monitor->Close() : true;
  // The worker is joined: every alarm event is queued. The dispatcher hands
  // them on, the programs started for them end, the alarm log closes.
  alarmDispatcher.Stop();
  alarmExec.Finish();
  const Status alarmLogClosed = alarmLog.Close();
  if (compressor) compressor->Finish();  // the files closed so far; the last one stays plain
  // The sampler and the writer have ended: no sample comes after this. The
  // publisher delivers what it can and keeps the rest in its spool.
  publisher.Stop();
  sink.Finish();

  const RecordingSummary s = summary();
  const uint64_t rowsInDeletedFiles = s.rowsInDeletedFiles;
  const uint64_t framesDecoded = tables->counters.FramesDecoded.load(kRelaxed);
  if (!options.quiet) {
    std::fprintf(out, "duration: %.1f s\n", seconds);
    // Without a file the samples go only to the broker: there are no rows.
    PrintCount(out, toFile ? "rows written" : "samples taken",
               toFile ? s.rowsWritten : s.samplesTaken);
    PrintCount(out, "samples dropped", s.samplesSkipped);
    PrintCount(out, "samples missed", s.missedDeadlines);
    PrintCount(out, "frames decoded", framesDecoded);
    // Frames decoded before the recording's first reading or after its stop
    // were never the recorder's: said, so the counts do not look like a drop.
    if (options.everyFrame && framesDecoded > s.framesOffered) {
      PrintCount(out, "frames decoded but not offered to the recorder",
                 framesDecoded - s.framesOffered);
    }
    if (options.linkKind == kLinkUdp) {
      PrintCount(out, kSystemDropsReportName, link.State().SystemDrops.load(kRelaxed));
    }
    if (s.filesOpened > 1) PrintCount(out, "files", s.filesOpened);
    if (rotations > 0) PrintCount(out, "rotations", rotations);
    if (options.everyFrame) {
      PrintCount(out, "frames not recorded (queue full)", s.framesOverflowed);
      std::fprintf(out, "queue high-water mark: %u of %u\n", s.queueHighWater, kFrameQueueSlots);
    }
    if (s.rowsLost > 0) PrintCount(out, "rows lost to write errors", s.rowsLost);
    if (rowsInDeletedFiles > 0)
      PrintCount(out, "rows written to deleted files", rowsInDeletedFiles);
    if (alarms.Watching() || !options.alarmLogPath.empty()) {
      const AlarmDispatcher::Counts a = alarmDispatcher.GetCounts();
      PrintCount(out, "alarm levels raised", a.raised);
      PrintCount(out, "alarm levels cleared", a.cleared);
      PrintCount(out, "alarm levels still raised",
                 static_cast<uint64_t>(a.activeAlarms + a.activeWarnings));
      if (a.dropped > 0) PrintCount(out, "alarm events lost (queue full)", a.dropped);
      if (!options.alarmLogPath.empty()) {
        std::fprintf(out, "alarm log: %s\n", options.alarmLogPath.c_str());
      }
    }
    if (!options.alarmExec.empty()) {
      const AlarmExecRunner::Counts x = alarmExec.GetCounts();
      PrintCount(out, "alarm programs run", x.started);
      PrintCount(out, "alarm programs failed", x.failed);
      PrintCount(out, "alarm programs killed after their time", x.killed);
      if (x.skipped > 0) PrintCount(out, "alarm programs not run (too many waiting)", x.skipped);
    }
    if (monitor && !monitor->ChangeLogPath().empty()) {
      std::fprintf(out, "change log: %s\n", monitor->ChangeLogPath().c_str());
    }
    std::fflush(out);
  }
  const bool messagesLost =
      publishes &&
      ReportPublishing(publisher.Status(), !options.spoolDir.empty(), options.quiet, out, err);
  if (!options.quiet) std::fflush(out);
  if (!flushed) std::fprintf(err, "fbg-record: the writer did not finish\n");
  if (s.rowsLost > 0 && options.quiet) {
    std::fprintf(err, "fbg-record: %llu rows lost to write errors\n",
                 static_cast<unsigned long long>(s.rowsLost));
  }
  if (rowsInDeletedFiles > 0 && options.quiet) {
    std::fprintf(err, "fbg-record: %llu rows written to deleted files\n",
                 static_cast<unsigned long long>(rowsInDeletedFiles));
  }
  if (!logClosed) std::fprintf(err, "fbg-record: the change log could not be written completely\n");
  if (!alarmLogClosed) std::fprintf(err, "fbg-record: %s\n", alarmLogClosed.Reason().c_str());
  if (s.framesOverflowed > 0) {
    std::fprintf(err,
                 "fbg-record: %llu frames not recorded: the writer fell a whole queue behind\n",
                 static_cast<unsigned long long>(s.framesOverflowed));
  }
  // Every frame was asked for: one the system dropped is a gap in the file.
  const uint64_t systemDrops = link.State().SystemDrops.load(kRelaxed);
  const bool framesDropped = options.everyFrame && systemDrops > 0;
  if (framesDropped) {
    std::fprintf(err,
                 "fbg-record: %llu frames dropped by the system before they could be read: the "
                 "UDP receive buffer was full\n",
                 static_cast<unsigned long long>(systemDrops));
  }
  if (!flushed || s.rowsLost > 0 || rowsInDeletedFiles > 0 || !logClosed || !alarmLogClosed ||
      s.framesOverflowed > 0 || framesDropped || messagesLost) {
    return kExitFailure;
  }
  if (s.samplesTaken == 0) {
    if (framesDecoded > 0 && tables->counters.PeaksAssigned.load(kRelaxed) == 0) {
      std::fprintf(err,
                   "fbg-record: no sample was recorded (frames arrived but no peak decoded)\n");
    } else {
      std::fprintf(err, "fbg-record: no sample was recorded (no data arrived)\n");
    }
    return kExitNoData;
  }
  return kExitOk;
}

}  // namespace fbg::record
