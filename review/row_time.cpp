#include "review/row_time.h"

#include <cstring>
#include <ctime>
#include <limits>

namespace fbg::review {
namespace {

constexpr size_t kMinuteChars = 16;       // "YYYY-MM-DD hh:mm"
constexpr size_t kSecondsChars = 19;      // + ":ss"
constexpr size_t kMillisecondChars = 23;  // + ".mmm"
constexpr size_t kIsoChars = 27;          // "YYYY-MM-DDThh:mm:ss.uuuuuuZ"
constexpr size_t kMaxEpochDigits = 19;
constexpr int64_t kNsPerMillisecond = 1'000'000;
constexpr int64_t kNsPerMicrosecond = 1'000;
constexpr int kTmYearBase = 1900;
// Row times lie within ±2^62 ns of 1970 (the years 1823 to 2116), so the
// difference of any two of them, and a row spread inside its second, still fit
// in 64 bits. A time outside is no clock's: the row is damaged.
constexpr int64_t kLatestNs = int64_t{1} << 62;
constexpr int64_t kLatestMinuteSeconds = kLatestNs / kNsPerSecond - 61;

// The instant of a minute's first second, or nullopt outside the row times.
std::optional<int64_t> MinuteNs(std::time_t seconds) {
  const int64_t s = static_cast<int64_t>(seconds);
  if (s > kLatestMinuteSeconds || s < -kLatestMinuteSeconds) return std::nullopt;
  return s * kNsPerSecond;
}

// n decimal digits at p, or -1.
int Digits(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) {
    const unsigned d = static_cast<unsigned>(p[i] - '0');
    if (d > 9) return -1;
    v = v * 10 + static_cast<int>(d);
  }
  return v;
}

// "YYYY-MM-DD?hh:mm" with the separator sep between date and time.
bool ReadMinute(const char* p, char sep, std::tm& tm) {
  if (p[4] != '-' || p[7] != '-' || p[10] != sep || p[13] != ':') return false;
  const int year = Digits(p, 4), month = Digits(p + 5, 2), day = Digits(p + 8, 2);
  const int hour = Digits(p + 11, 2), minute = Digits(p + 14, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59) {
    return false;
  }
  tm = {};
  tm.tm_year = year - kTmYearBase;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return true;
}

// ":ss" at p (seconds up to 60 for a leap second), or -1.
int ReadSeconds(const char* p) {
  if (p[0] != ':') return -1;
  const int s = Digits(p + 1, 2);
  return s > 60 ? -1 : s;
}

std::optional<RowTime> ReadEpochNs(std::string_view field) {
  size_t i = 0;
  const bool negative = !field.empty() && field[0] == '-';
  if (negative) i = 1;
  if (field.size() == i || field.size() - i > kMaxEpochDigits) return std::nullopt;
  int64_t ns = 0;
  for (; i < field.size(); ++i) {
    const unsigned d = static_cast<unsigned>(field[i] - '0');
    if (d > 9) return std::nullopt;
    // Nineteen digits can pass any time a clock writes: such a field is damaged.
    if (ns > (std::numeric_limits<int64_t>::max() - d) / 10) return std::nullopt;
    ns = ns * 10 + static_cast<int64_t>(d);
  }
  if (ns > kLatestNs) return std::nullopt;
  return RowTime{negative ? -ns : ns, RowTimeKind::EpochNs};
}

}  // namespace

std::optional<RowTime> RowTimeReader::Read(std::string_view field) {
  const char* p = field.data();
  // A date starts "YYYY-"; anything else can only be nanoseconds (which may
  // have as many characters as a date).
  if (field.size() < kSecondsChars || p[4] != '-') return ReadEpochNs(field);
  if (field.size() == kIsoChars) {
    std::tm tm;
    const int second = ReadSeconds(p + kMinuteChars);
    const int micro = Digits(p + kSecondsChars + 1, 6);
    if (!ReadMinute(p, 'T', tm) || second < 0 || p[kSecondsChars] != '.' || micro < 0 ||
        p[kIsoChars - 1] != 'Z') {
      return std::nullopt;
    }
    const std::optional<int64_t> minuteNs = MinuteNs(timegm(&tm));
    if (!minuteNs) return std::nullopt;
    return RowTime{*minuteNs + second * kNsPerSecond + micro * kNsPerMicrosecond, RowTimeKind::Iso};
  }
  if (field.size() != kSecondsChars && field.size() != kMillisecondChars) return std::nullopt;
  const int second = ReadSeconds(p + kMinuteChars);
  if (second < 0) return std::nullopt;
  int millisecond = 0;
  if (field.size() == kMillisecondChars) {
    millisecond = p[kSecondsChars] == '.' ? Digits(p + kSecondsChars + 1, 3) : -1;
    if (millisecond < 0) return std::nullopt;
  }
  if (!cacheValid_ || std::memcmp(cachedMinute_, p, kMinuteChars) != 0) {
    std::tm tm;
    if (!ReadMinute(p, ' ', tm)) return std::nullopt;
    tm.tm_isdst = -1;  // whatever the zone's rule was at that time
    const std::time_t t = std::mktime(&tm);
    const std::optional<int64_t> minuteNs = MinuteNs(t);
    if (t == static_cast<std::time_t>(-1) || !minuteNs) return std::nullopt;
    std::memcpy(cachedMinute_, p, kMinuteChars);
    cachedMinuteNs_ = *minuteNs;
    cacheValid_ = true;
  }
  const int64_t ns = cachedMinuteNs_ + second * kNsPerSecond + millisecond * kNsPerMillisecond;
  return RowTime{
      ns, field.size() == kSecondsChars ? RowTimeKind::WholeSeconds : RowTimeKind::Milliseconds};
}

}  // namespace fbg::review
