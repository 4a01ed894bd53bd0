#pragma once
// The JSON of the alarm messages:
//   PREFIX/alarms       {"time":"2026-12-13T03:04:05.123456Z","ch":1,"s":2,"level":"HI",
//                        "state":"raised","value":12.5,"limit":10}
//   PREFIX/alarm-state  {"time":"…Z","active":[{"ch":1,"s":2,"level":"HI","since":"…Z"}]}
// Times UTC with microseconds, channel and sensor 1-based, numbers as the
// shortest text that reads back as the same float, null where there is none
// (a STALE level has no limit). A jump is level "JUMP", state "event", value
// the new wavelength and limit the threshold (pm).

#include <cstdint>
#include <span>
#include <string>

#include "sample/alarm_event.h"

namespace fbg {

std::string FormatAlarmEventJson(const AlarmEvent& event);
std::string FormatAlarmStateJson(std::span<const ActiveAlarm> active, int64_t timeNs);

}  // namespace fbg
