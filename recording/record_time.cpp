/*
 * Builds file names from a RecordTime. TimeStampedStem writes "kx", a four-digit year, then month,
 * day, hour, minute and second as two digits each. FollowUpFileName puts that stem after the save
 * path's directory and appends ".csv".
 */
#include "recording/record_time.h"

#include "sample/fixed_format.h"

namespace fbg {
namespace {

constexpr int kYearDigits = 4;
constexpr int kFieldDigits = 2;
constexpr std::string_view kStemPrefix = "kx";
constexpr std::string_view kFollowUpExtension = ".csv";

}  // namespace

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
  // A path without '/' gives an empty directory, so the follow-up file lands in the current
  // directory; "a/b.csv" gives "a/".
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string FollowUpFileName(std::string_view savePath, const RecordTime& t) {
  std::string name(DirectoryOf(savePath));
  name += TimeStampedStem(t);
  name += kFollowUpExtension;
  return name;
}

}  // namespace fbg
