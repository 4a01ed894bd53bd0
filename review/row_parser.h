#pragma once
// One line of a recording read back: the row's time and, per sensor slot,
// its wavelength (pm) and physical value. Only rows with fixed columns can be
// read: each present channel then has its number and exactly 30 sensors of
// "wavelength,value," (a sensor without a wavelength written "0,0,"), so a
// value's position names its sensor. Without fixed columns a sensor with no
// wavelength is left out and the rest shift, so those rows are told apart
// (their own kind) and never guessed at.
//
// Numbers are read with the row format's own reader (ParseFixed).
//
// Threads: pure functions over the caller's buffers (the time reader keeps a
// cache and belongs to the caller's thread).

#include <cstdint>
#include <string_view>

#include "core/limits.h"
#include "review/row_time.h"

namespace fbg::review {

// What a series of a recording shows: a sensor's wavelength or its value.
enum class Quantity : uint8_t { Wavelength = 0, Value = 1 };
inline constexpr int kQuantityCount = 2;
inline constexpr int kSeriesCount = kSensorSlotCount * kQuantityCount;  // 1,920

// Series are numbered sensor by sensor, wavelength then value, in the order a
// row writes them.
constexpr int SeriesOf(int sensorIndex, Quantity q) {
  return sensorIndex * kQuantityCount + static_cast<int>(q);
}

// The first line of a file written with a header starts with this.
inline constexpr std::string_view kHeaderStart = "time,";

enum class LineKind : uint8_t {
  Row,       // a row with fixed columns: time and values read
  Header,    // the line naming the columns
  Empty,     // nothing but a line end
  NotFixed,  // a well-formed row written without fixed columns
  Damaged,   // anything else: a torn, cut or garbled line
};

// A row read back. A sensor whose wavelength was written as the placeholder
// "0,0", or whose channel is not in the row, has no reading: both its series
// are NaN, so that summaries and curves leave it out instead of drawing zero.
struct ParsedRow {
  RowTime time;
  float values[kSeriesCount];
};

// line: one line without its line end ("\n" or "\r\n"; a trailing '\r' is
// allowed). row is written only for LineKind::Row, in full.
LineKind ParseRowLine(std::string_view line, RowTimeReader& times, ParsedRow& row);

}  // namespace fbg::review
