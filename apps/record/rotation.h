#pragma once
// When and under which name the recorder rotates its file. Pure functions,
// so the clock alignment and the names are tested without waiting.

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

}  // namespace fbg::record
