#pragma once
// The messages a recorder publishes, read back: PREFIX/readings in either
// payload format (json or influx), PREFIX/sensors, PREFIX/alarms and
// PREFIX/alarm-state. What the publisher writes is the reference; anything
// that does not read as such is refused as a whole, never half taken.
// Channels and sensors are 0-based here (1-based in the messages). Times are
// milliseconds since the epoch. Pure functions; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace fbg::web {

struct SensorReading {
  int16_t channel = 0;
  int16_t sensor = 0;
  float wavelength = 0.0f;  // pm; NaN: none
  float value = 0.0f;       // NaN: none
};

struct Readings {
  int64_t timeMs = 0;
  bool influx = false;  // the format it came in
  std::vector<SensorReading> sensors;
};

// Either format (json starts with '{'). out is reused: its vector keeps its
// room between calls.
Status ParseReadings(std::string_view payload, Readings& out);

struct ChannelDescription {
  int16_t channel = 0;
  int16_t sensors = 0;
  // Per sensor, the parameter object as JSON text ("" when not given).
  std::vector<std::string> params;
};

struct SensorsDescription {
  std::string format;
  std::vector<ChannelDescription> channels;
};

Result<SensorsDescription> ParseSensorsDescription(std::string_view payload);

struct AlarmEventMessage {
  int64_t timeMs = 0;
  int16_t channel = 0;
  int16_t sensor = 0;
  std::string level;   // "HI", "LOLO", "STALE", "JUMP", ...
  std::string state;   // "raised", "cleared" or "event"
  double value = 0.0;  // NaN: none
  double limit = 0.0;
};

Result<AlarmEventMessage> ParseAlarmEvent(std::string_view payload);

struct ActiveAlarmEntry {
  int16_t channel = 0;
  int16_t sensor = 0;
  std::string level;
  int64_t sinceMs = 0;
};

Result<std::vector<ActiveAlarmEntry>> ParseAlarmState(std::string_view payload);

// "2026-12-13T05:06:29.123456Z" -> milliseconds since the epoch.
Result<int64_t> ParseIsoTimeMs(std::string_view text);

}  // namespace fbg::web
