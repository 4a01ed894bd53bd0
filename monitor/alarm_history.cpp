/*
 * Keeps a bounded, locked record of non-jump events for display, each with an acknowledged flag;
 * once kMaxEntries are held, the oldest entry gives way.
 */
#include "monitor/alarm_history.h"

#include <algorithm>

namespace fbg {

void AlarmHistory::AlarmEventHappened(const AlarmEvent& event) {
  if (event.state == AlarmState::Event) return;  // jumps have their change log
  std::lock_guard lock(mutex_);
  // At the cap one entry leaves and one arrives, so the size stays at kMaxEntries.
  if (entries_.size() >= kMaxEntries) entries_.pop_front();
  entries_.push_back(Entry{event, false});
}

std::vector<AlarmHistory::Entry> AlarmHistory::Entries() const {
  std::lock_guard lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

void AlarmHistory::Acknowledge() {
  std::lock_guard lock(mutex_);
  for (Entry& e : entries_) e.acknowledged = true;
}

int AlarmHistory::Unacknowledged() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) {
    // Only raised events count, so an unseen clear adds nothing.
    return !e.acknowledged && e.event.state == AlarmState::Raised;
  }));
}

}  // namespace fbg
