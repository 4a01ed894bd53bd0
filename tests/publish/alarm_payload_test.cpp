/*
 * Checks the JSON text of single alarm events and of the active-alarm state against exact strings,
 * all built from one fixed nanosecond time.
 */
#include "publish/alarm_payload.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fbg::test {
namespace {

// 2026-11-30T03:04:05.123456Z
constexpr int64_t kTimeNs = 1796007845123456000;

TEST(AlarmPayloadTest, EventsAndStateAsJson) {
  struct Row {
    AlarmEvent event;
    const char* json;
  };
  const float nan = std::nanf("");
  // Channel and sensor are counted from zero in the event and from one in the JSON. A NaN value or
  // limit is written as null, and the jump row shows how the formatter rounds 1532000.25.
  const Row rows[] = {
      {{kTimeNs, 0, 1, AlarmLevel::Hi, AlarmState::Raised, 12.5f, 10.0f},
       R"({"time":"2026-11-30T03:04:05.123456Z","ch":1,"s":2,"level":"HI","state":"raised","value":12.5,"limit":10})"},
      {{kTimeNs, 31, 29, AlarmLevel::Stale, AlarmState::Cleared, nan, nan},
       R"({"time":"2026-11-30T03:04:05.123456Z","ch":32,"s":30,"level":"STALE","state":"cleared","value":null,"limit":null})"},
      {{kTimeNs, 2, 0, AlarmLevel::Jump, AlarmState::Event, 1532000.25f, 500.0f},
       R"({"time":"2026-11-30T03:04:05.123456Z","ch":3,"s":1,"level":"JUMP","state":"event","value":1532000.2,"limit":500})"},
  };
  for (const Row& r : rows) EXPECT_EQ(FormatAlarmEventJson(r.event), r.json);

  // Each active alarm carries its level and the time it began, written as "since".
  const std::vector<ActiveAlarm> active = {{0, 1, AlarmLevel::Hi, kTimeNs},
                                           {4, 5, AlarmLevel::LoLo, kTimeNs}};
  EXPECT_EQ(FormatAlarmStateJson(active, kTimeNs),
            R"({"time":"2026-11-30T03:04:05.123456Z","active":[)"
            R"({"ch":1,"s":2,"level":"HI","since":"2026-11-30T03:04:05.123456Z"},)"
            R"({"ch":5,"s":6,"level":"LOLO","since":"2026-11-30T03:04:05.123456Z"}]})");
  // With no active alarms the "active" array is still written, empty.
  EXPECT_EQ(FormatAlarmStateJson({}, kTimeNs),
            R"({"time":"2026-11-30T03:04:05.123456Z","active":[]})");
}

}  // namespace
}  // namespace fbg::test
