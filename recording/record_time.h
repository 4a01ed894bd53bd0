#pragma once
// Local time of a recorded sample, and the names of the follow-up files that
// are named after it.
//
// Threads: a RecordClock belongs to one thread (the sampler); the free
// functions are pure.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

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

// "kx" + YYYYMMDDhhmmss: the proposed name of a recording or an export and
// the stem of every follow-up file.
std::string TimeStampedStem(const RecordTime& t);

// The directory part of a path: everything up to and including its last
// '/', or "" (the current directory) when it has none.
std::string_view DirectoryOf(std::string_view path);

// Follow-up file of a buffered recording: the directory of savePath, the
// time-stamped stem, ".csv".
std::string FollowUpFileName(std::string_view savePath, const RecordTime& t);

}  // namespace fbg
