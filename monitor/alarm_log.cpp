/*
 * Formats alarm events as CSV rows and appends them to a log file through a raw descriptor. Open
 * writes the header only into an empty file. AlarmEventHappened formats each non-jump event into a
 * stack buffer and sends it with one write call. The first write error is kept and returned by
 * Close, and later rows are still tried.
 */
#include "monitor/alarm_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

#include "sample/record_file.h"

namespace fbg {
namespace {

char* PutNumberImpl(char* p, float v) {
  // NaN writes nothing, leaving the field empty.
  if (std::isnan(v)) return p;
  return std::to_chars(p, p + 32, v).ptr;
}

char* PutInt(char* p, int v) { return std::to_chars(p, p + 12, v).ptr; }

char* PutText(char* p, std::string_view t) {
  std::memcpy(p, t.data(), t.size());
  return p + t.size();
}

// "2026-12-13T18:04:05.123+01:00"
char* PutLocalTimeImpl(char* p, int64_t ns) {
  // Example: -1,500,000,000 ns gives -1 s with rest -500,000,000. The borrow makes it -2 s and
  // 500,000,000, written as .500.
  std::time_t seconds = static_cast<std::time_t>(ns / 1'000'000'000);
  int64_t rest = ns % 1'000'000'000;
  if (rest < 0) {
    rest += 1'000'000'000;
    --seconds;
  }
  std::tm tm{};
  localtime_r(&seconds, &tm);
  // Seconds east of UTC: -16200 gives 270 minutes, written "-04:30".
  const long offset = tm.tm_gmtoff;
  const long offsetMinutes = (offset < 0 ? -offset : offset) / 60;
  const int n = std::snprintf(p, 40, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                              tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                              tm.tm_sec, static_cast<int>(rest / 1'000'000), offset < 0 ? '-' : '+',
                              offsetMinutes / 60, offsetMinutes % 60);
  // If snprintf fails, nothing is appended.
  return p + (n > 0 ? n : 0);
}

}  // namespace

char* FormatAlarmLocalTime(int64_t epochNs, char* buf) { return PutLocalTimeImpl(buf, epochNs); }
char* FormatAlarmNumber(float v, char* buf) { return PutNumberImpl(buf, v); }

std::size_t FormatAlarmRow(const AlarmEvent& e, char* buf) {
  char* p = FormatAlarmLocalTime(e.timeNs, buf);
  *p++ = ',';
  // The log is 1-based and the event 0-based.
  p = PutInt(p, e.channel + 1);
  *p++ = ',';
  p = PutInt(p, e.sensor + 1);
  *p++ = ',';
  p = PutText(p, AlarmLevelName(e.level));
  *p++ = ',';
  p = PutText(p, AlarmStateName(e.state));
  *p++ = ',';
  p = FormatAlarmNumber(e.value, p);
  *p++ = ',';
  p = FormatAlarmNumber(e.limit, p);
  return static_cast<std::size_t>(p - buf);
}

// Named by local time, to the second.
std::string AlarmLogName(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char name[64];
  std::snprintf(name, sizeof name, "ALARMLOG%04d%02d%02d%02d%02d%02d.csv", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return name;
}

// The destructor has nowhere to report a close failure.
AlarmLog::~AlarmLog() { (void)Close(); }

Status AlarmLog::Open(const std::string& path) {
  (void)Close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Fail("the alarm log cannot be opened: " + path + ": " + ErrorText(errno));
  path_ = path;
  fd_ = fd;
  problem_.clear();
  rows_ = 0;
  struct stat st {};
  // Only an empty file gets the header, so appending to an existing log adds none. If fstat fails,
  // no header is written.
  if (::fstat(fd, &st) == 0 && st.st_size == 0) {
    const std::string header = std::string(kAlarmLogHeader) + "\n";
    if (!WriteWhole(header.data(), header.size())) {
      // errno is saved before close can overwrite it.
      const int e = errno;
      ::close(fd_);
      fd_ = -1;
      return Fail("the alarm log cannot be written: " + path + ": " + ErrorText(e));
    }
  }
  return Done();
}

Status AlarmLog::Close() {
  if (fd_ < 0) return Done();
  const int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) return Fail("the alarm log could not be closed: " + path_ + ": " + ErrorText(errno));
  // Even after a clean close, the first write error is still reported.
  if (!problem_.empty()) return Fail(problem_);
  return Done();
}

bool AlarmLog::WriteWhole(const char* data, std::size_t n) {
  // One write per row on a file opened for appending: the row lands whole,
  // and is in the file (not in a buffer of ours) when the call returns.
  ssize_t w;
  do {
    w = ::write(fd_, data, n);
  } while (w < 0 && errno == EINTR);
  if (w == static_cast<ssize_t>(n)) return true;
  // A short count has no errno of its own, so ENOSPC names a cause.
  if (w >= 0) errno = ENOSPC;  // a short write on a regular file: the disk is full
  return false;
}

void AlarmLog::AlarmEventHappened(const AlarmEvent& event) {
  // Before Open, or after Close, events are ignored.
  if (fd_ < 0 || event.level == AlarmLevel::Jump) return;
  char row[kAlarmRowCapacity];
  std::size_t n = FormatAlarmRow(event, row);
  row[n++] = '\n';
  if (!WriteWhole(row, n)) {
    // Only the first error is kept, and rows_ counts only rows written whole.
    if (problem_.empty()) {
      problem_ = "the alarm log could not be written: " + path_ + ": " + ErrorText(errno);
    }
    return;
  }
  ++rows_;
}

}  // namespace fbg
