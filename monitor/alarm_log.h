#pragma once
// The alarm log: one CSV file per run, UTF-8, header
// "time,channel,sensor,level,state,value,limit", one row per raised or
// cleared level (jumps have their change log and are not written here):
//   2026-12-13T18:04:05.123+01:00,1,2,HI,raised,12.5,10
// time ISO 8601 local time with milliseconds and UTC offset, channel and
// sensor 1-based, level LOLO/LO/HI/HIHI/STALE, state raised/cleared, value
// and limit as the shortest text that reads back as the same float (empty
// where there is none). Each row is written whole and flushed at once, so a
// crash loses no event and leaves no half row.
//
// Threads: an AlarmEventSink, called on the dispatcher's thread; Open and
// Close on the owner's thread while the dispatcher is stopped.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "core/result.h"
#include "sample/alarm_event.h"

namespace fbg {

inline constexpr const char* kAlarmLogHeader = "time,channel,sensor,level,state,value,limit";

// One row, without the line end, into buf (at least kAlarmRowCapacity).
inline constexpr std::size_t kAlarmRowCapacity = 160;
std::size_t FormatAlarmRow(const AlarmEvent& e, char* buf);

// The time of an event as the log writes it ("2026-12-13T18:04:05.123+01:00",
// 29 characters) into buf (at least 40); returns the end.
char* FormatAlarmLocalTime(int64_t epochNs, char* buf);
// A value or limit as the log writes it (nothing for NaN); returns the end.
// buf holds at least 32.
char* FormatAlarmNumber(float v, char* buf);

// The window's file name for a run started at local time t:
// "ALARMLOG<yyyymmddhhmmss>.csv".
std::string AlarmLogName(std::time_t t);

class AlarmLog final : public AlarmEventSink {
 public:
  AlarmLog() = default;
  ~AlarmLog() override;
  AlarmLog(const AlarmLog&) = delete;
  AlarmLog& operator=(const AlarmLog&) = delete;

  // Creates (or appends to) path; the header goes into a new or empty file.
  Status Open(const std::string& path);
  Status Close();
  const std::string& Path() const { return path_; }

  void AlarmEventHappened(const AlarmEvent& event) override;

  uint64_t Rows() const { return rows_; }
  // The first write error, in words; "" while none.
  const std::string& WriteProblem() const { return problem_; }

 private:
  bool WriteWhole(const char* data, std::size_t n);

  int fd_ = -1;
  std::string path_;
  uint64_t rows_ = 0;
  std::string problem_;
};

}  // namespace fbg
