#pragma once
// The consumer of the alarm event queue: a thread of its own ("fbg-alarms")
// that takes the events the receive worker queued, keeps the list of raised
// levels, and hands each event and each new list to its sinks (the alarm
// log, the publisher, fbg-record's program runner) in order.
//
// It also watches for silence: a sensor with a raised level whose history
// row takes no sample for staleAfter (5 s) gets a STALE level raised, which
// clears with its next reading or when its last level clears. The receive
// worker may have stopped altogether, so this is judged here, by the clock.
//
// Threads: Start/Stop on the owner's thread; Stop hands on whatever is
// queued, then joins: call it after the receive worker has been joined so
// that no event is left behind. Counts, Active and Severity from any thread.
// The sinks must outlive Stop.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/tables.h"
#include "monitor/alarm_event_queue.h"
#include "monitor/alarm_limits.h"
#include "sample/alarm_event.h"

namespace fbg {

class AlarmDispatcher {
 public:
  static constexpr std::chrono::milliseconds kStaleAfter{5000};
  // How long the thread sleeps when there is nothing to do: the most a
  // raised level waits for its line in the log (well inside 50 ms).
  static constexpr std::chrono::milliseconds kPollPeriod{2};
  // How long it sleeps while no event can come: no limits watched (see
  // SetWatching), jump monitoring off and no level raised. SetWatching and
  // Wake end such a sleep at once.
  static constexpr std::chrono::milliseconds kIdlePollPeriod{250};

  AlarmDispatcher(const Tables& tables, AlarmEventQueue& queue, std::vector<AlarmEventSink*> sinks,
                  std::chrono::milliseconds staleAfter = kStaleAfter);
  ~AlarmDispatcher();
  AlarmDispatcher(const AlarmDispatcher&) = delete;
  AlarmDispatcher& operator=(const AlarmDispatcher&) = delete;

  void Start();
  void Stop();

  // Whether limits are watched, so events may come at any frame (the
  // default: true). While false, and jump monitoring is off and no level is
  // raised, the thread sleeps kIdlePollPeriod instead of kPollPeriod. Any
  // thread; takes effect at once.
  void SetWatching(bool watching);
  // Ends the present sleep: something that makes events (jump monitoring)
  // was switched on. Any thread.
  void Wake();

  struct Counts {
    uint64_t raised = 0;  // levels raised, STALE included
    uint64_t cleared = 0;
    uint64_t jumps = 0;
    uint64_t dropped = 0;    // events lost to a full queue
    int activeWarnings = 0;  // LO, HI, STALE raised now
    int activeAlarms = 0;    // LOLO, HIHI raised now
  };
  Counts GetCounts() const;
  // Raised plus cleared so far: a reader that shows the levels redraws
  // when it changes.
  uint64_t Changes() const {
    return raised_.load(std::memory_order_relaxed) + cleared_.load(std::memory_order_relaxed);
  }
  std::vector<ActiveAlarm> Active() const;
  // What a sensor shows: 0 normal, 1 a warning raised, 2 an alarm raised.
  int Severity(int slot) const { return severity_[slot].load(std::memory_order_relaxed); }

 private:
  void Run(std::stop_token stop);
  bool Drain();  // true when the list of raised levels changed
  void Handle(const AlarmEvent& e);
  bool CheckStale(std::chrono::steady_clock::time_point now);
  void Raise(const AlarmEvent& e);
  void Clear(const AlarmEvent& e);
  void Deliver(const AlarmEvent& e);
  void UpdateSeverity(int slot);
  void AnnounceState();

  const Tables& tables_;
  AlarmEventQueue& queue_;
  std::vector<AlarmEventSink*> sinks_;
  const std::chrono::milliseconds staleAfter_;

  // The dispatcher's thread only.
  struct Watch {
    int levelsRaised = 0;  // not counting STALE
    bool stale = false;
    uint64_t lastFrame = 0;
    std::chrono::steady_clock::time_point lastChange{};
  };
  Watch watch_[kSensorSlotCount];
  int64_t lastChangeNs_ = 0;

  mutable std::mutex activeMutex_;
  std::vector<ActiveAlarm> active_;  // sorted by channel, sensor, level
  std::atomic<uint8_t> severity_[kSensorSlotCount] = {};
  std::atomic<uint64_t> raised_{0};
  std::atomic<uint64_t> cleared_{0};
  std::atomic<uint64_t> jumps_{0};

  bool Idle() const;

  std::atomic<bool> watching_{true};
  std::mutex wakeMutex_;
  bool wakeRequested_ = false;  // under wakeMutex_
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace fbg
