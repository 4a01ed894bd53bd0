#include "recording/record_time.h"

#include <chrono>

#include "recording/fixed_format.h"

namespace fbg {
namespace {

constexpr int kTmYearBase = 1900;
constexpr int kMillisPerSecond = 1000;
constexpr int kYearDigits = 4;
constexpr int kFieldDigits = 2;
constexpr std::string_view kStemPrefix = "kx";
constexpr std::string_view kFollowUpExtension = ".csv";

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
  const auto ms = duration_cast<milliseconds>(sinceEpoch).count();
  std::time_t second = static_cast<std::time_t>(ms / kMillisPerSecond);
  int32_t millisecond = static_cast<int32_t>(ms % kMillisPerSecond);
  if (millisecond < 0) {  // before 1970: keep the fraction positive
    millisecond += kMillisPerSecond;
    --second;
  }
  if (second != cachedSecond_) {
    cached_ = LocalTimeOf(second);
    cachedSecond_ = second;
  }
  RecordTime t = cached_;
  t.millisecond = millisecond;
  t.epochNs = ns;
  return t;
}

std::string TimeStampedStem(const RecordTime& t) {
  char text[64];
  char* p = text;
  for (char c : kStemPrefix) *p++ = c;
  p = FormatUnsigned(p, static_cast<uint32_t>(t.year), kYearDigits);
  for (int32_t field : {t.month, t.day, t.hour, t.minute, t.second}) {
    p = FormatUnsigned(p, static_cast<uint32_t>(field), kFieldDigits);
  }
  return std::string(text, p);
}

std::string_view DirectoryOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string FollowUpFileName(std::string_view savePath, const RecordTime& t) {
  std::string name(DirectoryOf(savePath));
  name += TimeStampedStem(t);
  name += kFollowUpExtension;
  return name;
}

}  // namespace fbg
