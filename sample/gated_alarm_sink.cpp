/*
 * Passes alarm calls to the inner sink only while open, recording each state change even while
 * closed so that Open can replay the latest one.
 */
#include "sample/gated_alarm_sink.h"

namespace fbg {

void GatedAlarmSink::Open() {
  std::lock_guard lock(mutex_);
  open_ = true;
  // Only a state received at least once is replayed, and an empty list is still sent.
  if (stateKnown_) inner_.AlarmStateChanged(active_, timeNs_);
}

void GatedAlarmSink::Close() {
  std::lock_guard lock(mutex_);
  open_ = false;
}

bool GatedAlarmSink::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void GatedAlarmSink::AlarmEventHappened(const AlarmEvent& event) {
  std::lock_guard lock(mutex_);
  if (open_) inner_.AlarmEventHappened(event);
}

void GatedAlarmSink::AlarmStateChanged(std::span<const ActiveAlarm> active, int64_t timeNs) {
  std::lock_guard lock(mutex_);
  active_.assign(active.begin(), active.end());
  timeNs_ = timeNs;
  stateKnown_ = true;
  if (open_) inner_.AlarmStateChanged(active_, timeNs_);
}

}  // namespace fbg
