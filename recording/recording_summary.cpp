/*
 * Merges the sampler's counts with those of the CSV writer, when one writes, into the one summary
 * the display uses.
 */
#include "recording/recording_summary.h"

namespace fbg {

RecordingSummary SummaryOf(const SamplerCounts& sampler, const CsvCounts* file) {
  RecordingSummary s;
  s.missedDeadlines = sampler.missedDeadlines;
  s.framesOverflowed = sampler.framesOverflowed;
  s.queueHighWater = sampler.queueHighWater;
  s.framesOffered = sampler.framesOffered;
  // With no file, only the sample count comes from the sampler; every file figure stays zero.
  if (file == nullptr) {
    s.samplesTaken = sampler.samplesTaken;
    return s;
  }
  s.samplesTaken = file->samplesTaken;
  s.rowsWritten = file->rowsWritten;
  s.rowsLost = file->rowsLost;
  s.samplesSkipped = file->samplesSkipped;
  s.filesOpened = file->filesOpened;
  s.rowsInDeletedFiles = file->rowsInDeletedFiles;
  return s;
}

}  // namespace fbg
