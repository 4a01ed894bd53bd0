#include "review/row_parser.h"

#include <cmath>
#include <limits>

#include "sample/fixed_format.h"

namespace fbg::review {
namespace {

constexpr int kNumbersPerChannel = kSensorsPerChannel * kQuantityCount;  // 60
constexpr float kNoReading = std::numeric_limits<float>::quiet_NaN();

// The channel number that opens a channel's group: "1".."32" and a comma.
const char* ReadChannelNumber(const char* p, const char* end, int& channel) {
  int c = 0;
  const char* start = p;
  while (p < end && static_cast<unsigned>(*p - '0') < 10 && p - start < 3) {
    c = c * 10 + (*p - '0');
    ++p;
  }
  if (p == start || p == end || *p != ',' || c < 1 || c > kChannelCount) return nullptr;
  channel = c;
  return p + 1;
}

// A row written without fixed columns: channel numbers (no decimal point),
// each followed by fewer than 30 pairs of numbers that have one.
bool IsRowWithoutFixedColumns(const char* p, const char* end) {
  int previous = 0;
  while (p < end) {
    int channel = 0;
    p = ReadChannelNumber(p, end, channel);
    if (p == nullptr || channel <= previous) return false;
    previous = channel;
    int numbers = 0;
    while (p < end) {
      const char* comma = p;
      bool point = false;
      while (comma < end && *comma != ',') point |= *comma++ == '.';
      if (comma == end || !point) break;  // the next channel's number
      float v;
      if (ParseFixed(p, comma, v) != comma) return false;
      p = comma + 1;
      ++numbers;
    }
    if (numbers % 2 != 0 || numbers > kNumbersPerChannel) return false;
  }
  return true;
}

// The channel groups of a row with fixed columns, into row.values; false at
// the first thing that does not fit them.
bool ReadFixedGroups(const char* p, const char* end, ParsedRow& row) {
  int previous = 0;
  float* out = row.values;
  float* const outEnd = row.values + kSeriesCount;
  while (p < end) {
    int channel = 0;
    p = ReadChannelNumber(p, end, channel);
    if (p == nullptr || channel <= previous) return false;
    // Channels the row leaves out have no reading.
    float* const group = row.values + (channel - 1) * kNumbersPerChannel;
    while (out < group) *out++ = kNoReading;
    previous = channel;
    for (int i = 0; i < kNumbersPerChannel; i += 2) {
      float wavelength = 0, value = 0;
      const char* q = ParseFixed(p, end, wavelength);
      if (q == nullptr || q == end || *q != ',') return false;
      q = ParseFixed(q + 1, end, value);
      if (q == nullptr || q == end || *q != ',') return false;
      p = q + 1;
      if (wavelength == 0.0f) wavelength = value = kNoReading;
      *out++ = wavelength;
      *out++ = value;
    }
  }
  while (out < outEnd) *out++ = kNoReading;
  return true;
}

}  // namespace

LineKind ParseRowLine(std::string_view line, RowTimeReader& times, ParsedRow& row) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) return LineKind::Empty;
  if (line.starts_with(kHeaderStart)) return LineKind::Header;
  // Every row ends with a comma: a line without one was cut short.
  if (line.back() != ',') return LineKind::Damaged;
  const char* p = line.data();
  const char* end = p + line.size();
  const char* comma = p;
  while (*comma != ',') ++comma;
  const auto time = times.Read(std::string_view(p, static_cast<size_t>(comma - p)));
  if (!time) return LineKind::Damaged;
  if (!ReadFixedGroups(comma + 1, end, row)) {
    return IsRowWithoutFixedColumns(comma + 1, end) ? LineKind::NotFixed : LineKind::Damaged;
  }
  row.time = *time;
  return LineKind::Row;
}

}  // namespace fbg::review
