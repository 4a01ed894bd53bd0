#pragma once
// The level state machine of one sensor: normal, LO, LOLO, HI, HIHI.
//
// A level is past its limit when the quantity is strictly beyond it; once
// raised, it stays until the quantity is back inside by at least the
// hysteresis (value <= HI - hysteresis, value >= LO + hysteresis). The
// levels nest: HIHI raised means HI (when set) is raised too, so going from
// normal straight to HIHI raises HI then HIHI, and falling back from HIHI
// to between HI and HIHI clears only HIHI.
//
// The delay: the quantity must want another level than the present one for
// delayMs without a break before the change is made, and the change goes to
// the level it wants at that moment (an excursion past HI that reaches HIHI
// within the delay raises both). Clearing waits the same. A NaN reading
// changes nothing, not even a waiting change.
//
// Pure and allocation-free: the receive worker steps it for every reading.

#include <cstdint>

#include "monitor/alarm_limits.h"
#include "sample/alarm_event.h"

namespace fbg {

struct SensorAlarmState {
  AlarmLevel level = AlarmLevel::None;  // the most severe raised: None, Lo, LoLo, Hi, HiHi
  bool waiting = false;                 // another level wanted since waitingSinceNs
  int64_t waitingSinceNs = 0;
};

// The most events one step can make: two cleared, two raised.
inline constexpr int kMaxStepEvents = 4;

// Steps the state with reading v at timeNs (CLOCK_REALTIME ns). Writes the
// events of the change (cleared ones first, most severe first; then raised
// ones, least severe first) into out and returns how many.
int StepAlarmLevel(SensorAlarmState& state, const SensorLimits& limits, float v, int64_t timeNs,
                   int channel, int sensor, AlarmEvent (&out)[kMaxStepEvents]);

// Clears every raised level (events as above, value NaN, the old limits):
// for a sensor whose limits were changed or removed. The next reading
// raises again what is still past.
int ClearAlarmLevels(SensorAlarmState& state, const SensorLimits& oldLimits, int64_t timeNs,
                     int channel, int sensor, AlarmEvent (&out)[kMaxStepEvents]);

}  // namespace fbg
