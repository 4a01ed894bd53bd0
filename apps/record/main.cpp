// fbg-record: the station's acquisition, peak assignment, jump monitoring and
// recording without a window, for unattended logging. See HelpText().

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "apps/record/record_options.h"
#include "apps/record/record_session.h"
#include "cli/command_line.h"

namespace {

std::atomic<bool> stopRequested{false};
std::atomic<bool> reopenRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int) { stopRequested.store(true, std::memory_order_release); }
extern "C" void OnReopenSignal(int) { reopenRequested.store(true, std::memory_order_release); }

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // SIGQUIT would dump core with the banks unwritten; it stops like SIGTERM.
  sigaction(SIGQUIT, &sa, nullptr);
  // SIGHUP would end the process with the rows still in memory; it is what
  // log rotation sends to have the file reopened.
  sa.sa_handler = OnReopenSignal;
  sigaction(SIGHUP, &sa, nullptr);
  // A pipe as --out (or as standard output) whose reader went away must give
  // a reported write error, not end the process with rows still buffered.
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  fbg::record::RecordOptions options;
  const fbg::Result<fbg::record::ParseStatus> parsed =
      fbg::record::ParseRecordOptions(argc, argv, options);
  if (!parsed) {
    std::fprintf(stderr, "fbg-record: %s\n", parsed.Reason().c_str());
    return fbg::record::kExitBadArguments;
  }
  switch (*parsed) {
    case fbg::record::ParseStatus::Help:
      std::fputs(fbg::record::HelpText().c_str(), stdout);
      return fbg::record::kExitOk;
    case fbg::record::ParseStatus::Version:
      std::fputs(fbg::cli::VersionText("fbg-record").c_str(), stdout);
      return fbg::record::kExitOk;
    case fbg::record::ParseStatus::Run:
      break;
  }
  InstallSignalHandlers();
  const fbg::record::RunSignals signals{stopRequested, reopenRequested};
  return fbg::record::RunRecording(options, signals, stdout, stderr);
}
