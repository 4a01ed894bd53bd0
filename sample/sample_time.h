#pragma once
// The time of a sample: broken-down local time for the rows, the same
// instant in nanoseconds for the finer formats, and that instant as ISO 8601.
//
// Threads: a RecordClock belongs to one thread (the sampler's); the free
// functions are pure.

#include <cstdint>
#include <ctime>

namespace fbg {

// Broken-down local time of one sample, as kept in a bank. The milliseconds
// are kept but not written to the file.
struct RecordTime {
  int32_t year = 0;
  int32_t month = 0;  // 1..12
  int32_t day = 0;    // 1..31
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t millisecond = 0;
  // The same instant as nanoseconds since 1970 UTC, for the finer time
  // formats; 0 when unknown (times made from whole seconds).
  int64_t epochNs = 0;
};

// Reads the local time with milliseconds. The calendar conversion runs once
// per second and is reused in between, so sampling at 10 kHz does not pay for
// a time-zone conversion per sample.
class RecordClock {
 public:
  RecordTime Now();

 private:
  std::time_t cachedSecond_ = -1;
  RecordTime cached_;
};

// Local time of a time_t (seconds), milliseconds 0.
RecordTime LocalTimeOf(std::time_t seconds);

// Writes epochNs as ISO 8601 UTC with microseconds
// ("2026-12-13T03:04:05.123456Z", 27 characters) and returns the end.
char* FormatIsoTime(int64_t epochNs, char* p);

}  // namespace fbg
