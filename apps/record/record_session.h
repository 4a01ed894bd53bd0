#pragma once
// One run of the headless recorder: load the sensor parameters, open the
// link, record until the duration has passed or a stop is requested, then
// stop the recording, close the link, let the writer write every sample and
// close the file, and print what was done.
//
// Threads: the calling thread is the recorder's "window": it runs the data
// watchdog, the resets after device mode changes and the shutdown. stop may
// be set from a signal handler (it is lock-free).

#include <atomic>
#include <cstdio>

#include "apps/record/record_options.h"

namespace fbg::record {

// Returns the exit status: kExitOk, or kExitFailure when the link or the file
// could not be opened or rows were lost to write errors. Progress and the
// summary go to out, status texts and failures to err.
int RunRecording(const RecordOptions& options, const std::atomic<bool>& stop, std::FILE* out,
                 std::FILE* err);

}  // namespace fbg::record
