#pragma once
// The events of this run, for the window's alarm record: the newest
// kMaxEntries raised, cleared and STALE events, each with whether the
// operator has acknowledged it. Acknowledging only marks what was seen: a
// level still past its limit stays raised.
//
// Threads: AlarmEventHappened on the dispatcher's thread; Entries,
// Acknowledge, Unacknowledged from any thread (one short lock).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "sample/alarm_event.h"

namespace fbg {

class AlarmHistory final : public AlarmEventSink {
 public:
  static constexpr std::size_t kMaxEntries = 10000;

  struct Entry {
    AlarmEvent event;
    bool acknowledged = false;
  };

  void AlarmEventHappened(const AlarmEvent& event) override;

  // Oldest first.
  std::vector<Entry> Entries() const;
  // Marks every event so far as seen.
  void Acknowledge();
  // Raised events not yet acknowledged.
  int Unacknowledged() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Entry> entries_;
};

}  // namespace fbg
