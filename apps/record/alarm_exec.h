#pragma once
// --alarm-exec PROGRAM: the operator's program, run once for every raised
// and cleared level with the event in its environment (FBG_ALARM_TIME,
// FBG_ALARM_CHANNEL, FBG_ALARM_SENSOR, FBG_ALARM_LEVEL, FBG_ALARM_STATE,
// FBG_ALARM_VALUE, FBG_ALARM_LIMIT) and no arguments: nothing of the event
// is ever put into a command line. Started with posix_spawn, in a process
// group of its own, standard input from /dev/null and standard output to
// our standard error.
//
// At most kMaxRunning run at once; further events wait (up to kMaxWaiting,
// then they are counted as skipped). A run still going after the timeout
// is killed with its whole group and counted. A program that cannot be
// started or ends with a failure is reported on standard error and counted;
// the recording goes on.
//
// Threads: AlarmEventHappened on the alarm dispatcher's thread (it only
// queues); the runs are started and reaped by the runner's own thread
// ("fbg-alarm-exec"). Finish on the owner's thread after the dispatcher has
// stopped: it lets what is queued run (each within its timeout) and joins.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sample/alarm_event.h"

namespace fbg::record {

class AlarmExecRunner final : public AlarmEventSink {
 public:
  static constexpr int kMaxRunning = 4;
  static constexpr std::size_t kMaxWaiting = 1024;

  AlarmExecRunner(std::string program, std::chrono::milliseconds timeout, std::FILE* err);
  ~AlarmExecRunner() override;
  AlarmExecRunner(const AlarmExecRunner&) = delete;
  AlarmExecRunner& operator=(const AlarmExecRunner&) = delete;

  void Start();
  void AlarmEventHappened(const AlarmEvent& event) override;
  void Finish();

  struct Counts {
    uint64_t started = 0;
    uint64_t failed = 0;   // could not start, or ended with a failure
    uint64_t killed = 0;   // ran past the timeout
    uint64_t skipped = 0;  // too many waiting
  };
  Counts GetCounts() const;

 private:
  struct Running {
    pid_t pid;
    std::chrono::steady_clock::time_point started;
  };
  void Run(std::stop_token stop);
  void Spawn(const AlarmEvent& e);
  void Reap();

  const std::string program_;
  const std::chrono::milliseconds timeout_;
  std::FILE* const err_;

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<AlarmEvent> waiting_;
  Counts counts_;
  std::vector<Running> running_;  // the runner's thread only
  std::jthread thread_;
};

}  // namespace fbg::record
