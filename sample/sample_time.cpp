/*
 * Converts the system clock to a RecordTime, and epoch nanoseconds to ISO 8601 UTC text. Now
 * reuses the last local calendar conversion while the whole second is unchanged. FormatIsoTime
 * writes fixed-width fields with FormatUnsigned and returns the end.
 */
#include "sample/sample_time.h"

#include <chrono>

#include "sample/fixed_format.h"

namespace fbg {
namespace {

constexpr int kTmYearBase = 1900;
constexpr int kMillisPerSecond = 1000;
constexpr int kYearDigits = 4;
constexpr int kFieldDigits = 2;
constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNsPerMicrosecond = 1'000;
constexpr int kMicrosecondDigits = 6;

}  // namespace

RecordTime LocalTimeOf(std::time_t seconds) {
  std::tm tm{};
  localtime_r(&seconds, &tm);
  RecordTime t;
  t.year = tm.tm_year + kTmYearBase;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return t;
}

RecordTime RecordClock::Now() {
  using namespace std::chrono;
  const auto sinceEpoch = system_clock::now().time_since_epoch();
  const int64_t ns = duration_cast<nanoseconds>(sinceEpoch).count();
  // Both counts come from the same sinceEpoch, so the nanoseconds and the milliseconds describe
  // one instant.
  const auto ms = duration_cast<milliseconds>(sinceEpoch).count();
  std::time_t second = static_cast<std::time_t>(ms / kMillisPerSecond);
  int32_t millisecond = static_cast<int32_t>(ms % kMillisPerSecond);
  // For example, ms -1500 divides to second -1 and remainder -500, which is corrected to second -2
  // and millisecond 500.
  if (millisecond < 0) {  // before 1970: keep the fraction positive
    millisecond += kMillisPerSecond;
    --second;
  }
  // The local calendar fields are recomputed only when the whole second changes; the milliseconds
  // and nanoseconds are filled in on every call.
  if (second != cachedSecond_) {
    cached_ = LocalTimeOf(second);
    cachedSecond_ = second;
  }
  RecordTime t = cached_;
  t.millisecond = millisecond;
  t.epochNs = ns;
  return t;
}

char* FormatIsoTime(int64_t epochNs, char* p) {
  std::time_t seconds = static_cast<std::time_t>(epochNs / kNsPerSecond);
  int64_t ns = epochNs % kNsPerSecond;
  // For example, epochNs -1 gives second -1 and 999999999 ns, written as
  // 1969-12-31T23:59:59.999999Z.
  if (ns < 0) {
    ns += kNsPerSecond;
    --seconds;
  }
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  p = FormatUnsigned(p, static_cast<uint32_t>(tm.tm_year + kTmYearBase), kYearDigits);
  *p++ = '-';
  p = FormatUnsigned(p, static_cast<uint32_t>(tm.tm_mon + 1), kFieldDigits);
  *p++ = '-';
  p = FormatUnsigned(p, static_cast<uint32_t>(tm.tm_mday), kFieldDigits);
  *p++ = 'T';
  p = FormatUnsigned(p, static_cast<uint32_t>(tm.tm_hour), kFieldDigits);
  *p++ = ':';
  p = FormatUnsigned(p, static_cast<uint32_t>(tm.tm_min), kFieldDigits);
  *p++ = ':';
  p = FormatUnsigned(p, static_cast<uint32_t>(tm.tm_sec), kFieldDigits);
  *p++ = '.';
  // Nanoseconds are truncated to microseconds, as six digits.
  p = FormatUnsigned(p, static_cast<uint32_t>(ns / kNsPerMicrosecond), kMicrosecondDigits);
  *p++ = 'Z';
  return p;
}

}  // namespace fbg
