#pragma once
// The CSV row of one sample:
//   "YYYY-MM-DD hh:mm:ss," then, per present channel c (ascending), "c," and
//   per sensor either "%.4f,%f," (wavelength in pm, physical value), or "0,0,"
//   when it has no wavelength and fixed columns are on, or nothing; CR LF.
//
// Threads: pure functions.

#include <cstddef>
#include <cstdint>

#include "core/limits.h"
#include "sample/fixed_format.h"
#include "sample/record_sample.h"

namespace fbg {

// How the time of a row is written. Seconds is the station's own format and
// the default; the others are for logs that need finer or zone-free times.
enum class RecordTimeFormat : uint8_t {
  Seconds,       // "YYYY-MM-DD hh:mm:ss", local time
  Milliseconds,  // "YYYY-MM-DD hh:mm:ss.mmm", local time
  Iso,           // "YYYY-MM-DDThh:mm:ss.uuuuuuZ", UTC
  EpochNs,       // nanoseconds since 1970 UTC
};

// Longest row FormatRecordRow can write, line end included.
inline constexpr size_t kMaxTimeStampChars = 32;
inline constexpr size_t kMaxChannelNumberChars = 3;                  // "32,"
inline constexpr size_t kMaxSensorChars = 2 * (kMaxFixedChars + 1);  // two numbers, two commas
inline constexpr size_t kMaxRecordRowBytes =
    kMaxTimeStampChars +
    kChannelCount * (kMaxChannelNumberChars + kSensorsPerChannel * kMaxSensorChars) + 2;

// Writes the row of one sample into out (room for kMaxRecordRowBytes) and
// returns its length.
size_t FormatRecordRow(const RecordSample& sample, bool fixedColumns, char* out,
                       RecordTimeFormat timeFormat = RecordTimeFormat::Seconds);

// Longest header FormatRecordHeader can write.
inline constexpr size_t kMaxRecordHeaderBytes =
    8 + kChannelCount * (5 + kSensorsPerChannel * 2 * 16) + 2;

// The line naming the columns of sample's row: "time," then per present
// channel "CHcc," and per sensor in the row "CHcc_Sss_wl,CHcc_Sss_value,";
// CR LF. Room for kMaxRecordHeaderBytes; returns the length.
size_t FormatRecordHeader(const RecordSample& sample, bool fixedColumns, char* out);

}  // namespace fbg
