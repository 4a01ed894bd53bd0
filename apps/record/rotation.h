#pragma once
// When and under which name the recorder rotates its file. Pure functions,
// so the clock alignment and the names are tested without waiting.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

#include "recording/record_time.h"

namespace fbg::record {

// The first instant after `now` (seconds since 1970) that is a whole multiple
// of period in local time (utcOffset: seconds east of UTC): 1h on the hour,
// 1d at local midnight.
std::time_t NextAlignedTime(std::time_t now, int64_t period, int64_t utcOffset);

// The name a closed file gets beside outPath: "dir/run.csv" closed at t ->
// "dir/run-YYYYMMDD-hhmmss.csv" (".csv" kept at the end; without an
// extension the stamp is appended). attempt > 0 adds "-attempt" for a name
// that is taken.
std::string RotatedFileName(const std::string& outPath, const RecordTime& t, int attempt = 0);

// When to rotate on the clock. Files close at whole multiples of the period
// in local time, but the wait is kept on the monotonic clock, so a step of
// the wall clock (an operator, a time server, a machine resumed) neither
// holds rotation back until the clock catches up nor fires a burst. A step by
// more than the period either way rotates at once and aligns again from the
// new time.
class RotationSchedule {
 public:
  using Monotonic = std::chrono::steady_clock::time_point;
  using Wall = std::chrono::system_clock::time_point;

  // period: seconds (> 0); utcOffset: seconds east of UTC at wall.
  RotationSchedule(int64_t period, Monotonic monotonic, Wall wall, int64_t utcOffset);

  // true when the file is to be rotated now; the next rotation is then
  // scheduled. Called often (each pass of the main loop) with both clocks.
  bool Due(Monotonic monotonic, Wall wall, int64_t utcOffset);

 private:
  void Schedule(Monotonic monotonic, Wall wall, int64_t utcOffset);

  int64_t period_;
  Monotonic due_;
  // Both clocks at the previous call, to see the wall clock step.
  Monotonic lastMonotonic_;
  Wall lastWall_;
};

}  // namespace fbg::record
