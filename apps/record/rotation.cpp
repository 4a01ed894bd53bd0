/*
 * Decides when the recorder's file rotates and what the closed file is called. RotationSchedule
 * turns the wait until the next local-time boundary into a steady-clock deadline. On each Due call
 * it compares both clocks to catch a wall-clock step, and Schedule runs again after every
 * rotation.
 */
#include "apps/record/rotation.h"

#include <cstdio>

namespace fbg::record {

std::time_t NextAlignedTime(std::time_t now, int64_t period, int64_t utcOffset) {
  const int64_t local = static_cast<int64_t>(now) + utcOffset;
  // Period 3600, utcOffset 3600, now 7200: local 10800, next 14400, returned 10800; a time already
  // on a boundary yields the following one.
  int64_t next = (local / period + 1) * period;
  // Division truncates toward zero: local -100 with period 3600 gives 3600 above, corrected here
  // to 0.
  if (local < 0 && local % period != 0) next -= period;  // floor for times before 1970
  return static_cast<std::time_t>(next - utcOffset);
}

std::string RotatedFileName(const std::string& outPath, const RecordTime& t, int attempt) {
  const size_t slash = outPath.rfind('/');
  const size_t dot = outPath.rfind('.');
  // A leading dot names a hidden file, not an extension.
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const bool hasExtension = dot != std::string::npos && dot > nameStart;
  const std::string stem = hasExtension ? outPath.substr(0, dot) : outPath;
  const std::string extension = hasExtension ? outPath.substr(dot) : std::string();
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  std::string name = stem + stamp;
  if (attempt > 0) name += "-" + std::to_string(attempt);
  return name + extension;
}

RotationSchedule::RotationSchedule(int64_t period, Monotonic monotonic, Wall wall,
                                   int64_t utcOffset)
    : period_(period > 0 ? period : 1) {
  Schedule(monotonic, wall, utcOffset);
}

void RotationSchedule::Schedule(Monotonic monotonic, Wall wall, int64_t utcOffset) {
  const std::time_t now = std::chrono::system_clock::to_time_t(wall);
  const Wall next =
      std::chrono::system_clock::from_time_t(NextAlignedTime(now, period_, utcOffset));
  // The wait is read off the wall clock once and then counted on the steady clock: at 10:59:30
  // with a 1 h period, due_ lies 30 s of steady time ahead.
  due_ = monotonic + std::chrono::duration_cast<std::chrono::steady_clock::duration>(next - wall);
  lastMonotonic_ = monotonic;
  lastWall_ = wall;
}

bool RotationSchedule::Due(Monotonic monotonic, Wall wall, int64_t utcOffset) {
  // Compared with the previous call only, so the two clocks' slow drift
  // apart never adds up to a step.
  const auto expected =
      lastWall_ + std::chrono::duration_cast<Wall::duration>(monotonic - lastMonotonic_);
  const auto step = wall > expected ? wall - expected : expected - wall;
  lastMonotonic_ = monotonic;
  lastWall_ = wall;
  if (step > std::chrono::seconds(period_) || monotonic >= due_) {
    Schedule(monotonic, wall, utcOffset);
    return true;
  }
  return false;
}

}  // namespace fbg::record
