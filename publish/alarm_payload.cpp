/*
 * Builds the alarm JSON by appending to a string. PutTime writes a quoted timestamp, PutNumber
 * writes a float or null, and PutPlace writes the 1-based channel and sensor with the level name;
 * both message kinds share these helpers.
 */
#include "publish/alarm_payload.h"

#include <charconv>
#include <cmath>

#include "sample/sample_time.h"

namespace fbg {
namespace {

void PutTime(std::string& out, int64_t ns) {
  char buf[40];
  out += '"';
  out.append(buf, FormatIsoTime(ns, buf));
  out += '"';
}

void PutNumber(std::string& out, float v) {
  // JSON has no NaN or infinity, so any non-finite value, such as a missing limit, is written as
  // null.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[32];
  // to_chars without a format gives the shortest text that reads back as the same float; 32 bytes
  // hold the longest such text.
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void PutPlace(std::string& out, int channel, int sensor, AlarmLevel level) {
  out += "\"ch\":" + std::to_string(channel + 1) + ",\"s\":" + std::to_string(sensor + 1) +
         ",\"level\":\"" + std::string(AlarmLevelName(level)) + "\"";
}

}  // namespace

std::string FormatAlarmEventJson(const AlarmEvent& e) {
  std::string out = "{\"time\":";
  PutTime(out, e.timeNs);
  out += ',';
  PutPlace(out, e.channel, e.sensor, e.level);
  out += ",\"state\":\"" + std::string(AlarmStateName(e.state)) + "\",\"value\":";
  PutNumber(out, e.value);
  out += ",\"limit\":";
  PutNumber(out, e.limit);
  out += '}';
  return out;
}

std::string FormatAlarmStateJson(std::span<const ActiveAlarm> active, int64_t timeNs) {
  std::string out = "{\"time\":";
  PutTime(out, timeNs);
  out += ",\"active\":[";
  for (std::size_t i = 0; i < active.size(); ++i) {
    if (i > 0) out += ',';
    out += '{';
    PutPlace(out, active[i].channel, active[i].sensor, active[i].level);
    out += ",\"since\":";
    PutTime(out, active[i].sinceNs);
    out += '}';
  }
  out += "]}";
  return out;
}

}  // namespace fbg
