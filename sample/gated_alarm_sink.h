#pragma once
// Lets the alarm events reach a sink only while it is open, for a sink that
// runs for part of the time (the window's publisher, while "发布到MQTT" is
// on). It keeps the latest list of raised levels while closed, and Open
// hands that list on at once: a subscriber of the retained state sees what
// is raised now, not only the changes after the start.
//
// Threads: AlarmEventHappened and AlarmStateChanged on the dispatcher's
// thread; Open, Close and IsOpen on the owner's. Each hand-over is made under
// one short lock, so once Close returns the dispatcher is not inside the
// sink and will not enter it: the owner may stop what is behind it.

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "sample/alarm_event.h"

namespace fbg {

class GatedAlarmSink final : public AlarmEventSink {
 public:
  // inner outlives this.
  explicit GatedAlarmSink(AlarmEventSink& inner) : inner_(inner) {}

  // From now on every event goes through; the latest list first.
  void Open();
  void Close();
  bool IsOpen() const;

  void AlarmEventHappened(const AlarmEvent& event) override;
  void AlarmStateChanged(std::span<const ActiveAlarm> active, int64_t timeNs) override;

 private:
  AlarmEventSink& inner_;
  mutable std::mutex mutex_;
  bool open_ = false;                // under mutex_
  bool stateKnown_ = false;          // under mutex_
  std::vector<ActiveAlarm> active_;  // under mutex_: the latest list
  int64_t timeNs_ = 0;               // under mutex_
};

}  // namespace fbg
