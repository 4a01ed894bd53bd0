/*
 * Runs one simulator session. Execute builds the outputs in a fixed order (UDP, capture file, then
 * the pseudo-terminal) and picks a frame source: a replayed capture if one is named, otherwise the
 * generator. Loop then asks the source for each frame and writes it to every output, pacing with
 * Pacer and flushing before each wait. While it waits, Sleep and WaitUntil poll the terminal for
 * mode commands. The signal-set g_stop ends every loop and wait, after which Execute does a final
 * flush and Report prints totals.
 */
#include "tools/fbg_sim/simulator.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/fbg_sim/file_output.h"
#include "tools/fbg_sim/frame_source.h"
#include "tools/fbg_sim/pacer.h"
#include "tools/fbg_sim/pty_device.h"
#include "tools/fbg_sim/udp_output.h"

namespace fbg::sim {
namespace {

using Clock = std::chrono::steady_clock;

// A flat-out run hands its batches over and checks the terminal this often.
constexpr uint64_t kFlatOutFlushEvery = 64;

// Written only by OnStopSignal; read by Loop, Sleep and the spin in WaitUntil, so a signal ends a
// run within one wait slice.
volatile std::sig_atomic_t g_stop = 0;

// User plus system time of this process: on a shared machine it tells what
// the run cost one core, whatever the others were doing.
double CpuSeconds() {
  // Adds seconds and microseconds separately before scaling; e.g. user 1 s 500000 µs plus system 0
  // s 250000 µs gives 1 + 750000/1e6 = 1.75 s.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Only sets the flag, which keeps the handler async-signal-safe.
void OnStopSignal(int) { g_stop = 1; }

void InstallSignals() {
  // Wake from sleeps on time rather than up to 50 µs late; only this process.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // With SIGPIPE ignored, writing to a pipe whose reader exited fails with EPIPE instead of
  // killing the process.
  std::signal(SIGPIPE, SIG_IGN);
}

const char* ModeName(DeviceMode m) {
  return m == DeviceMode::kWavelength ? "wavelength" : "spectrum";
}

class Run {
 public:
  Run(const SimOptions& o, std::FILE* info) : o_(o), info_(info) {}

  int Execute() {
    std::string error;
    if (o_.udp) {
      auto target = ResolveUdpTarget(o_.udpHost, o_.udpPort, error);
      if (!target) {
        std::fprintf(stderr, "fbg-sim: %s\n", error.c_str());
        return kExitBadArguments;
      }
      if (!target->loopback) {
        std::fprintf(stderr, "fbg-sim: note: sending to %s, which is not a loopback address\n",
                     target->text.c_str());
      }
      // The UdpOutput constructor throws on socket or connect failure; that is outside the try
      // below, so it reaches RunSimulator and exits with kExitRuntimeError.
      udp_ = std::make_unique<UdpOutput>(*target, o_.pack, o_.split);
      outputs_.push_back(udp_.get());
      udpText_ = target->text;
    }
    // Files the user named that cannot be opened count as bad arguments.
    try {
      if (!o_.outFile.empty()) {
        file_ = std::make_unique<FileOutput>(o_.outFile);
        outputs_.push_back(file_.get());
      }
      if (!o_.replayFile.empty()) {
        replay_ = std::make_unique<ReplaySource>(ReplaySource::Load(o_.replayFile),
                                                 o_.format.protocol, o_.loop);
      }
    } catch (const std::runtime_error& e) {
      std::fprintf(stderr, "fbg-sim: %s\n", e.what());
      return kExitBadArguments;
    }
    // Size warnings apply only to generated frames; replayed bytes are sent as loaded.
    if (!replay_) {
      generator_ = std::make_unique<GeneratorSource>(o_);
      WarnAboutSizes();
    }
    if (udp_) {
      // Scripts wait for this line before they start measuring.
      std::fprintf(info_, "udp: %s\n", udpText_.c_str());
      std::fflush(info_);
    }
    if (o_.pty) {
      // The link is replaced whenever the terminal is made anew; never let a
      // typing error replace a file that is not such a link.
      struct stat st {};
      // lstat does not follow links: a missing path or an existing symlink passes, while a regular
      // file or directory stops the run.
      if (!o_.ptyLink.empty() && lstat(o_.ptyLink.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        std::fprintf(stderr, "fbg-sim: --pty-link: '%s' exists and is not a symbolic link\n",
                     o_.ptyLink.c_str());
        return kExitBadArguments;
      }
      pty_ = std::make_unique<PtyDevice>(o_.ptyLink);
      OpenPty();
      outputs_.push_back(pty_.get());
    }
    Loop();
    // Flush(true) closes any partly filled datagram; e.g. with --pack 4 and 10 frames, two full
    // datagrams go out during the run and the last 2 frames go out here.
    for (Output* out : outputs_) out->Flush(true);
    Report();
    return 0;
  }

 private:
  void WarnAboutSizes() {
    const size_t wl = generator_->WavelengthFrameLength();
    const size_t sp = generator_->SpectrumFrameLength();
    // The largest frame this run can send. With a pty the mode can switch, so both sizes count;
    // e.g. wavelength 200 and spectrum 4100 bytes give 200 without --pty and 4100 with it.
    const size_t frame = std::max(o_.mode == DeviceMode::kWavelength || o_.pty ? wl : 0,
                                  o_.mode == DeviceMode::kSpectrum || o_.pty ? sp : 0);
    if (frame > MaxFrameLength(o_.format.protocol)) {
      std::fprintf(stderr,
                   "fbg-sim: warning: frames of %zu bytes do not fit the station's reassembly "
                   "buffer (%zu bytes at most); it cannot decode them\n",
                   frame, MaxFrameLength(o_.format.protocol));
    }
    // With --split the datagram size comes from split, not from whole frames, so the check is
    // skipped.
    if (o_.udp && o_.split == 0 && frame * static_cast<size_t>(o_.pack) > kStationDatagramLimit) {
      std::fprintf(stderr,
                   "fbg-sim: warning: datagrams of up to %zu bytes exceed the station's %zu-byte "
                   "receive area; the station drops them (use --split or a smaller --pack)\n",
                   frame * static_cast<size_t>(o_.pack), kStationDatagramLimit);
    }
  }

  void OpenPty() {
    pty_->Open();
    ptyOpenedAt_ = Clock::now();
    std::fprintf(info_, "pty: %s\n", pty_->SlavePath().c_str());
    if (!o_.ptyLink.empty()) std::fprintf(info_, "pty link: %s\n", o_.ptyLink.c_str());
    std::fflush(info_);
  }

  void HandleCommand(std::optional<DeviceMode> m) {
    // A poll with no command, or one naming the current mode, changes nothing and prints nothing.
    if (!m || *m == mode_) return;
    mode_ = *m;
    if (!o_.quiet) {
      std::fprintf(info_, "mode: %s\n", ModeName(mode_));
      std::fflush(info_);
    }
  }

  // --reopen-after: the device goes away for a while and comes back.
  void ReopenIfDue(Clock::time_point now) {
    // Alternates between two timers: ptyOpenedAt_ from OpenPty counts toward closing, ptyClosedAt_
    // from here counts toward reopening.
    if (!pty_ || !o_.reopenAfterS) return;
    if (pty_->IsOpen()) {
      if (now - ptyOpenedAt_ >= std::chrono::duration<double>(*o_.reopenAfterS)) {
        pty_->Close();
        ptyClosedAt_ = now;
        if (!o_.quiet) {
          std::fprintf(info_, "pty closed: %s\n", pty_->SlavePath().c_str());
          std::fflush(info_);
        }
      }
    } else if (now - ptyClosedAt_ >= std::chrono::duration<double>(o_.downForS)) {
      OpenPty();
    }
  }

  // Sleeps until `due`, answering the terminal meanwhile, and spins the last
  // few µs. At burst rates it wakes at most once per tick instead.
  void WaitUntil(Clock::time_point due, const Pacer& pacer) {
    auto now = Clock::now();
    if (now >= due) return;
    if (pacer.Bursts()) {
      // lastWake_ limits wakes to one per kBurstTick, so several due frames pile up and go out
      // together afterwards.
      const Clock::time_point target = std::max(due, lastWake_ + Pacer::kBurstTick);
      Sleep(target);
      lastWake_ = Clock::now();
      return;
    }
    // Sleeping stops kSpin early, and the busy loop covers the rest for timing precision; g_stop
    // also ends the spin.
    Sleep(due - Pacer::kSpin);
    while (!g_stop && Clock::now() < due) {
    }
  }

  // Sleeps until `until` or a stop signal, answering the terminal meanwhile.
  void Sleep(Clock::time_point until) {
    while (!g_stop) {
      const auto now = Clock::now();
      if (now >= until) return;
      // PollCommands waits up to the given time and returns any mode command. When the pty is
      // closed between reopens, a plain sleep is used instead.
      if (pty_ && pty_->IsOpen()) {
        HandleCommand(pty_->PollCommands(until - now));
      } else {
        std::this_thread::sleep_until(until);
      }
    }
  }

  // Only the replay source can end; the generator always yields a frame for the current mode.
  std::span<const uint8_t> NextPiece(bool& end) {
    if (generator_) return generator_->Next(mode_);
    auto piece = replay_->Next();
    if (!piece) {
      end = true;
      return {};
    }
    return *piece;
  }

  void Loop() {
    mode_ = o_.mode;
    start_ = Clock::now();
    cpuAtStart_ = CpuSeconds();
    Pacer pacer(o_.rateHz, start_);
    const bool bounded = o_.durationS.has_value();
    // Unbounded runs use the largest time point, so the deadline checks never fire.
    const auto deadline = bounded ? start_ + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(*o_.durationS))
                                  : Clock::time_point::max();
    while (!g_stop) {
      // Checked before anything is sent, so --frames 0 sends nothing.
      if (o_.frames && sent_ >= *o_.frames) break;
      auto now = Clock::now();
      // A paced run sends every frame due before the deadline, even when it
      // gets there late, so rate x duration frames go out.
      if (!pacer.Paced() && now >= deadline) break;
      if (pacer.Paced()) {
        const auto due = pacer.Due(sent_, now);
        // Hand over what was written before waiting for the next frame.
        if (due > now) {
          // Only flushes when there is time to wait, so frames due back to back keep filling the
          // same batch.
          for (Output* out : outputs_) out->Flush(false);
        }
        // A frame due at or after the deadline is not sent; sleeping to the deadline still makes
        // the run last the full duration.
        if (due >= deadline) {
          Sleep(deadline);
          break;
        }
        WaitUntil(due, pacer);
        if (g_stop) break;
        now = Clock::now();
        // In burst mode the terminal is answered only inside Sleep, which saves a poll per frame.
        if (pty_ && !pacer.Bursts()) HandleCommand(pty_->PollCommands({}));
      } else if (pty_ && sent_ % kFlatOutFlushEvery == 0) {
        HandleCommand(pty_->PollCommands({}));
      }
      // Checked once per frame, so reopen timing is only as fine as the frame interval.
      ReopenIfDue(now);
      bool end = false;
      const std::span<const uint8_t> piece = NextPiece(end);
      if (end) break;
      for (Output* out : outputs_) out->Write(piece);
      ++sent_;
      bytes_ += piece.size();
      if (!pacer.Paced() && sent_ % kFlatOutFlushEvery == 0) {
        for (Output* out : outputs_) out->Flush(false);
      }
    }
    // Taken before Execute's final flush, so the reported duration excludes it.
    end_ = Clock::now();
  }

  void Report() {
    if (o_.quiet) return;
    // The s > 0 guards below keep a zero-length run from dividing by zero.
    const double s = std::chrono::duration<double>(end_ - start_).count();
    std::fprintf(info_, "frames sent: %llu\n", static_cast<unsigned long long>(sent_));
    std::fprintf(info_, "bytes sent: %llu bytes\n", static_cast<unsigned long long>(bytes_));
    if (udp_) {
      std::fprintf(info_, "datagrams sent: %llu\n",
                   static_cast<unsigned long long>(udp_->Stats().datagrams));
      if (udp_->Stats().oversized > 0) {
        std::fprintf(info_, "datagrams oversized: %llu\n",
                     static_cast<unsigned long long>(udp_->Stats().oversized));
      }
    }
    if (pty_) {
      std::fprintf(info_, "frames dropped: %llu\n",
                   static_cast<unsigned long long>(pty_->FramesDropped()));
    }
    std::fprintf(info_, "duration: %.3f s\n", s);
    std::fprintf(info_, "rate: %.1f frames/s\n", s > 0 ? static_cast<double>(sent_) / s : 0.0);
    std::fprintf(info_, "throughput: %.2f MB/s\n",
                 s > 0 ? static_cast<double>(bytes_) / s / 1e6 : 0.0);
    // Counts CPU from the start of Loop through the final flush up to this report.
    std::fprintf(info_, "cpu: %.3f s\n", CpuSeconds() - cpuAtStart_);
    std::fflush(info_);
  }

  // Held by reference: the options must outlive this Run, as they do in RunSimulator.
  const SimOptions& o_;
  std::FILE* info_;
  std::unique_ptr<UdpOutput> udp_;
  std::unique_ptr<FileOutput> file_;
  std::unique_ptr<PtyDevice> pty_;
  std::unique_ptr<GeneratorSource> generator_;
  std::unique_ptr<ReplaySource> replay_;
  // Non-owning pointers into the unique_ptrs above, in the order UDP, file, pty.
  std::vector<Output*> outputs_;
  std::string udpText_;
  DeviceMode mode_ = DeviceMode::kWavelength;
  Clock::time_point start_, end_, ptyOpenedAt_, ptyClosedAt_, lastWake_;
  uint64_t sent_ = 0;
  uint64_t bytes_ = 0;
  double cpuAtStart_ = 0.0;
};

}  // namespace

int RunSimulator(const SimOptions& o) {
  InstallSignals();
  // When the capture goes to standard output, status lines move to stderr so they do not mix into
  // the captured bytes.
  std::FILE* info = o.outFile == "-" ? stderr : stdout;
  try {
    Run run(o, info);
    return run.Execute();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fbg-sim: %s\n", e.what());
    return kExitRuntimeError;
  }
}

}  // namespace fbg::sim
