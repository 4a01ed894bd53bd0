#pragma once
// The window's limit alarms: the evaluator on the receive worker (a frame
// observer added to the link), the dispatcher's thread, the run's alarm log
// ALARMLOG<yyyymmddhhmmss>.csv in the working folder (made at the first
// event, so a run without alarms leaves no file) and the history the alarm
// record dialog shows. No Qt: the window reads it on its refresh pass.
//
// Threads: construction, LoadLimits, SetLimits, Stop on the GUI thread;
// Evaluator() is the receive worker's; the readers (Severity, counts,
// Entries, Active) from any thread. Stop only after the link's worker has
// been joined.

#include <memory>
#include <string>
#include <vector>

#include "core/decode_context.h"
#include "core/tables.h"
#include "monitor/alarm_dispatcher.h"
#include "monitor/alarm_evaluator.h"
#include "monitor/alarm_history.h"
#include "monitor/alarm_limits.h"

namespace fbg::ui {

class WindowAlarms {
 public:
  // folder: where the alarm log goes; empty: the current directory.
  // publisher: also told every event and every list of raised levels (the
  // window's publisher behind its gate); it must outlive Stop.
  explicit WindowAlarms(const Tables& tables, std::string folder = {},
                        AlarmEventSink* publisher = nullptr);
  ~WindowAlarms();
  WindowAlarms(const WindowAlarms&) = delete;
  WindowAlarms& operator=(const WindowAlarms&) = delete;

  // The frame observer for the link, and where the jump monitor sends jumps.
  AlarmEvaluator& Evaluator() { return evaluator_; }

  // Reads the six alarm sections of the file and watches by them at once;
  // returns the sentences of the damaged values (those are no limit).
  std::vector<std::string> LoadLimits(const std::string& configPath);
  void SetLimits(const AlarmLimits& limits);
  // The limits watched now (GUI thread).
  const AlarmLimits& Limits() const { return limits_; }

  void Stop();
  // Jump monitoring was switched on: jumps are events from the next frame.
  void JumpsOn() { dispatcher_.Wake(); }

  // 0 normal, 1 warning, 2 alarm.
  int Severity(int slot) const { return dispatcher_.Severity(slot); }
  // Levels raised now (alarms and warnings).
  int Raised() const;
  uint64_t Changes() const { return dispatcher_.Changes(); }
  std::vector<ActiveAlarm> Active() const { return dispatcher_.Active(); }
  AlarmHistory& History() { return history_; }
  // The log's path once made; "" before the first event. Its failure, if any.
  std::string LogPath() const;
  std::string LogProblem() const;

 private:
  class LazyLog;
  AlarmLimits limits_;
  AlarmEvaluator evaluator_;
  AlarmHistory history_;
  std::unique_ptr<LazyLog> log_;
  AlarmDispatcher dispatcher_;
};

}  // namespace fbg::ui
