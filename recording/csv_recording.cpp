/*
 * Starts and stops a CSV writer together with its sampler: the file is opened before the sampler
 * starts, and a sampler that fails to start closes the file again.
 */
#include "recording/csv_recording.h"

namespace fbg {

StartResult StartCsvRecording(CsvWriter& csv, Sampler& sampler, std::string_view path, float rate,
                              bool everyFrame) {
  if (csv.Recording()) return {StartOutcome::AlreadyRecording, {}};
  if (path.empty()) return csv.Start(path, everyFrame);  // NoPath, posted
  const bool joins = sampler.Running();
  if (!joins) {
    if (StartResult checked = CheckSampleRate(rate, everyFrame); !checked.Started()) return checked;
  }
  StartResult started = csv.Start(path, joins ? sampler.EveryFrame() : everyFrame);
  if (!started.Started() || joins) return started;
  started = sampler.Start(rate, everyFrame);
  if (!started.Started()) csv.StopRecording(CsvStop::Now);
  return started;
}

void StopCsvRecording(CsvWriter& csv, Sampler& sampler, bool samplerGoesOn) {
  if (samplerGoesOn) {
    csv.StopRecording(CsvStop::Now);
    return;
  }
  // The writer is told before the sampler stops, so its gate waits for SamplingEnded and the file
  // still takes the frames already queued.
  csv.StopRecording(CsvStop::WithSampler);
  sampler.Stop();
}

}  // namespace fbg
