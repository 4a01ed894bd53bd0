#pragma once
// The alarm vocabulary every consumer shares: an event of a sensor's limit
// levels (or a jump), the list of raised levels, and the interface through
// which the alarm dispatcher hands both on (the alarm log, the publisher,
// fbg-record's program runner, the window). It lives here, below the
// monitor that makes events and the publisher that sends them, so that
// neither imports the other.

#include <cstdint>
#include <span>
#include <string_view>

namespace fbg {

// Ordered by severity on each side; None is no level.
enum class AlarmLevel : uint8_t { None, Lo, LoLo, Hi, HiHi, Stale, Jump };
enum class AlarmState : uint8_t { Raised, Cleared, Event };

// What the log and the messages write for a level and a state.
std::string_view AlarmLevelName(AlarmLevel level);
std::string_view AlarmStateName(AlarmState state);
// LOLO and HIHI are alarms; LO, HI and STALE warnings; JUMP neither.
constexpr bool IsAlarmLevel(AlarmLevel level) {
  return level == AlarmLevel::LoLo || level == AlarmLevel::HiHi;
}

// One change of one level of one sensor, fixed size, copied through the
// lock-free queue from the receive worker.
struct AlarmEvent {
  int64_t timeNs = 0;   // CLOCK_REALTIME of the frame that caused it
  int16_t channel = 0;  // 0-based
  int16_t sensor = 0;   // 0-based
  AlarmLevel level = AlarmLevel::None;
  AlarmState state = AlarmState::Raised;
  float value = 0.0f;  // the reading (NaN: none, e.g. a level removed with its limit)
  float limit = 0.0f;  // the limit crossed (NaN: none, e.g. STALE)
};

// A level that is raised now, and since when.
struct ActiveAlarm {
  int16_t channel = 0;
  int16_t sensor = 0;
  AlarmLevel level = AlarmLevel::None;
  int64_t sinceNs = 0;
};

// Told by the dispatcher, on its thread, in the order the events happened.
// Format or copy and return: a slow consumer delays the next event.
class AlarmEventSink {
 public:
  virtual ~AlarmEventSink() = default;
  virtual void AlarmEventHappened(const AlarmEvent& event) = 0;
  // After the events that changed it: every level raised now, sorted by
  // channel, sensor, level. timeNs is the time of the last change.
  virtual void AlarmStateChanged(std::span<const ActiveAlarm> active, int64_t timeNs) {
    (void)active;
    (void)timeNs;
  }
};

}  // namespace fbg
