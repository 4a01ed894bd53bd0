#pragma once
// A CSV recording fed by a sampler: the start and the stop of the two in the
// order every program uses (the window, fbg-record, the tests).
//
// Threads: the controlling thread of the writer and the sampler.

#include <string_view>

#include "recording/csv_writer.h"
#include "sample/sampler.h"
#include "sample/start_result.h"

namespace fbg {

// Checks the path, then the rate (kChooseSaveDirectoryText, kSetValidRateText,
// kRateTooHighText), opens the file and starts the sampler. When the sampler
// already runs for other sinks the recording joins it at its rate and mode.
// On any failure neither runs for the recording; csv must be one of the
// sampler's sinks.
StartResult StartCsvRecording(CsvWriter& csv, Sampler& sampler, std::string_view path, float rate,
                              bool everyFrame);

// Returns at once. samplerGoesOn: the sampler keeps running for other sinks
// and the file takes no sample after this; otherwise the sampler stops and
// the file gets every sample up to the end of its run (the frames still
// queued included). The writer then closes the file by itself.
void StopCsvRecording(CsvWriter& csv, Sampler& sampler, bool samplerGoesOn = false);

}  // namespace fbg
