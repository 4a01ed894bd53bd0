/*
 * Reads a time typed by the operator into nanoseconds since 1970, in local time. A Cursor consumes
 * the trimmed text; ParseClock reads the clock part of both forms. Text without any '-' is a bare
 * clock time, tried day by day from the run's first local day to its last; text with a '-' needs a
 * full date. Both forms end in At, which lets mktime settle daylight saving and carry overlong
 * days.
 */
#include "ui/recording_view/jump_time.h"

#include <charconv>
#include <ctime>
#include <limits>
#include <string>

namespace fbg::ui {
namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int kMaxFractionDigits = 9;
// A run longer than this many days is not searched day by day for a bare
// clock time: its first days are.
constexpr int kMaxDaysSearched = 366;

struct ClockTime {
  int hour = 0, minute = 0, second = 0;
  int64_t fractionNs = 0;
};

struct Cursor {
  std::string_view rest;
  // Takes the whole run of digits and fails when its length is outside [digitsMin, digitsMax], so
  // "123:00" fails as an hour; nothing is consumed on failure.
  bool Number(int digitsMin, int digitsMax, int& out) {
    size_t n = 0;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    if (n < static_cast<size_t>(digitsMin) || n > static_cast<size_t>(digitsMax)) return false;
    std::from_chars(rest.data(), rest.data() + n, out);
    rest.remove_prefix(n);
    return true;
  }
  bool Take(char c) {
    if (rest.empty() || rest.front() != c) return false;
    rest.remove_prefix(1);
    return true;
  }
};

// Hours take one or two digits, minutes exactly two; seconds and the fraction are optional.
bool ParseClock(Cursor& in, ClockTime& t) {
  if (!in.Number(1, 2, t.hour) || !in.Take(':') || !in.Number(2, 2, t.minute)) return false;
  if (in.Take(':')) {
    if (!in.Number(2, 2, t.second)) return false;
    if (in.Take('.')) {
      int digits = 0;
      while (!in.rest.empty() && in.rest.front() >= '0' && in.rest.front() <= '9') {
        if (digits >= kMaxFractionDigits) return false;
        t.fractionNs = t.fractionNs * 10 + (in.rest.front() - '0');
        in.rest.remove_prefix(1);
        ++digits;
      }
      if (digits == 0) return false;
      // Pads the fraction to nine digits: ".5" becomes 500,000,000 ns.
      for (; digits < kMaxFractionDigits; ++digits) t.fractionNs *= 10;
    }
  }
  // Ranges are checked last, so "24:00" is read fully and still rejected.
  return t.hour < 24 && t.minute < 60 && t.second < 60;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Local broken-down day of epochNs.
std::tm DayOf(int64_t epochNs) {
  const std::time_t seconds = static_cast<std::time_t>(epochNs / kNsPerSecond);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return tm;
}

// The moment of the clock time on the local day of day (its year, month,
// day; the day may lie past the month's end, mktime carries it).
Result<int64_t> At(std::tm day, const ClockTime& t) {
  day.tm_hour = t.hour;
  day.tm_min = t.minute;
  day.tm_sec = t.second;
  // -1 lets mktime decide whether daylight saving applies on that day.
  day.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&day);
  if (seconds == static_cast<std::time_t>(-1)) return Fail("no such local time");
  // Past about the year 2262 nanoseconds leave 64 bits; no recording lies there.
  constexpr int64_t kLatestSeconds = std::numeric_limits<int64_t>::max() / kNsPerSecond - 1;
  if (seconds > kLatestSeconds || seconds < -kLatestSeconds) return Fail("past any recording");
  return static_cast<int64_t>(seconds) * kNsPerSecond + t.fractionNs;
}

}  // namespace

Result<int64_t> ParseJumpTime(std::string_view text, int64_t firstNs, int64_t lastNs) {
  Cursor in{Trimmed(text)};
  const std::string bad =
      "'" + std::string(text) + "' is no time: hh:mm:ss, or YYYY-MM-DD hh:mm:ss";
  ClockTime clock;
  // Any '-' sends the text down the dated path.
  if (in.rest.find('-') == std::string_view::npos) {
    if (!ParseClock(in, clock) || !in.rest.empty()) return Fail(bad);
    std::tm day = DayOf(firstNs);
    const std::tm lastDay = DayOf(lastNs);
    Result<int64_t> first = At(day, clock);
    // A clock time that fails on the first day fails outright.
    if (!first) return Fail(bad);
    for (int k = 0; k < kMaxDaysSearched; ++k) {
      const Result<int64_t> candidate = At(day, clock);
      if (!candidate) break;
      if (*candidate >= firstNs && *candidate <= lastNs) return *candidate;
      // Stops once the run's last local day has been tried.
      if (day.tm_year == lastDay.tm_year && day.tm_yday == lastDay.tm_yday) break;
      ++day.tm_mday;
      day.tm_isdst = -1;
      std::tm normal = day;
      // mktime normalises the advanced day (January 32 becomes February 1); at noon an hour of
      // daylight saving change cannot move the date.
      normal.tm_hour = 12;
      if (std::mktime(&normal) == static_cast<std::time_t>(-1)) break;
      day = normal;
    }
    // No day of the run holds the time inside [firstNs, lastNs].
    return *first;
  }
  std::tm day{};
  int year = 0, month = 0, dayOfMonth = 0;
  if (!in.Number(4, 4, year) || !in.Take('-') || !in.Number(1, 2, month) || !in.Take('-') ||
      !in.Number(1, 2, dayOfMonth)) {
    return Fail(bad);
  }
  // One space or a 'T' is required; further spaces may follow either.
  if (!in.Take(' ') && !in.Take('T')) return Fail(bad);
  while (in.Take(' ')) {
  }
  if (!ParseClock(in, clock) || !in.rest.empty()) return Fail(bad);
  // Only the ranges are checked, not the month's length: mktime carries a February 31 into March.
  if (month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31) return Fail(bad);
  day.tm_year = year - 1900;
  day.tm_mon = month - 1;
  day.tm_mday = dayOfMonth;
  const Result<int64_t> at = At(day, clock);
  if (!at) return Fail(bad);
  return *at;
}

}  // namespace fbg::ui
