#pragma once
// The figures of a recording as the window and fbg-record show them: the
// CSV writer's counts beside the sampler's.

#include <cstdint>

#include "recording/csv_writer.h"
#include "sample/sampler.h"

namespace fbg {

struct RecordingSummary {
  uint64_t samplesTaken = 0;     // rows written immediately plus samples put into a bank
  uint64_t rowsWritten = 0;      // rows the file system accepted
  uint64_t rowsLost = 0;         // rows whose write failed
  uint64_t samplesSkipped = 0;   // not taken: the writer was a whole bank behind
  uint64_t filesOpened = 0;      // the first file and every follow-up file
  uint64_t missedDeadlines = 0;  // periods that went by without a sample (system too busy)
  // Every-frame recordings: frames not recorded because the writer was a
  // whole queue behind, and the deepest the queue got (of kFrameQueueSlots).
  uint64_t framesOverflowed = 0;
  uint32_t queueHighWater = 0;
  // Every-frame recordings: decoded frames handed to the recorder while it
  // recorded and a sensor held a reading (rows written, lost or overflowed).
  uint64_t framesOffered = 0;
  // Rows that went into a file deleted while it was written (also counted in
  // rowsWritten: the file system took them).
  uint64_t rowsInDeletedFiles = 0;
};

// file: nullptr when no file is written (the samples go only to other
// sinks); the samples taken are then the sampler's.
RecordingSummary SummaryOf(const SamplerCounts& sampler, const CsvCounts* file);

}  // namespace fbg
