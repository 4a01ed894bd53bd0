#pragma once
// One run of the headless recorder: load the sensor parameters, open the
// link, record until the duration has passed or a stop is requested, then
// stop the recording, close the link, let the writer write every sample and
// close the file, and print what was done.
//
// Threads: the calling thread is the recorder's "window": it runs the data
// watchdog, the resets after device mode changes, the seeding of tracking,
// file reopening and the shutdown. The signal flags may be set from a signal
// handler (they are lock-free).

#include <atomic>
#include <cstdio>

#include "apps/record/record_options.h"

namespace fbg::record {

struct RunSignals {
  const std::atomic<bool>& stop;  // SIGINT, SIGTERM, SIGQUIT
  std::atomic<bool>& reopen;      // SIGHUP: go on in a new file of the same name
};

// Returns the exit status: kExitOk; kExitFailure when the link or the file
// could not be opened, rows were lost to write errors or to a deleted file,
// or the change log could not be written; kExitNoData when not one sample was
// recorded. Progress and the summary go to out (to err with --out -), status
// texts, warnings and failures to err.
int RunRecording(const RecordOptions& options, const RunSignals& signals, std::FILE* out,
                 std::FILE* err);

}  // namespace fbg::record
