// The web view's reading of what recorders publish, and its station model:
// both payload formats, hostile messages refused whole, names escaped, the
// events and trends bounded, stations forgotten.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "web/json_cursor.h"
#include "web/sensor_trend.h"
#include "web/station_model.h"
#include "web/station_payloads.h"

namespace fbg::web {
namespace {

// Fixed receive time in milliseconds given to OnMessage. It shows up as "since" in the expected
// JSON.
constexpr int64_t kNow = 1797138389000;
// Channel keys are 1-based strings, and each array position is one sensor. This yields four
// sensors: three on channel 1 and one on channel 3, stored 0-based as channel 2. A null leaves
// NaN.
constexpr const char* kSample =
    R"({"time":"2026-12-13T05:06:29.123456Z","seq":7,"ch":{"1":{"wl":[1550012.0000,null,)"
    R"(1530000.5000],"value":[0.250000,null,-1.500000]},"3":{"wl":[1540000.0000],"value":[2.000000]}}})";

// The search resumes one past each hit, so overlapping matches count: "aa" in "aaa" gives 2.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(WebPayloadTest, JsonReadingsAsPublished) {
  Readings r;
  ASSERT_TRUE(ParseReadings(kSample, r));
  EXPECT_FALSE(r.influx);
  // Microseconds are cut to milliseconds, so .123456 gives ...123.
  EXPECT_EQ(r.timeMs, 1797138389123);
  ASSERT_EQ(r.sensors.size(), 4u);
  EXPECT_EQ(r.sensors[0].channel, 0);
  EXPECT_EQ(r.sensors[0].wavelength, 1550012.0f);
  EXPECT_EQ(r.sensors[0].value, 0.25f);
  EXPECT_TRUE(std::isnan(r.sensors[1].wavelength));
  EXPECT_EQ(r.sensors[2].value, -1.5f);
  EXPECT_EQ(r.sensors[3].channel, 2);
  EXPECT_EQ(r.sensors[3].sensor, 0);
}

TEST(WebPayloadTest, InfluxReadingsAsPublished) {
  Readings r;
  // Influx line protocol with an escaped space and comma in the station tag. The ch and s tags are
  // 1-based, and timestamps are in nanoseconds.
  ASSERT_TRUE(ParseReadings(
      "fbg,station=my\\ host\\,x,ch=1,s=1 wl=1550012.0000,value=0.000000 1797138389123456000\n"
      "fbg,station=my\\ host\\,x,ch=2,s=30 wl=1530000.0000 1797138389124456000\n",
      r));
  EXPECT_TRUE(r.influx);
  // Taken from the second line: 1797138389124456000 ns is 1797138389124 ms. The s=30 tag becomes
  // sensor 29.
  EXPECT_EQ(r.timeMs, 1797138389124);
  ASSERT_EQ(r.sensors.size(), 2u);
  EXPECT_EQ(r.sensors[1].channel, 1);
  EXPECT_EQ(r.sensors[1].sensor, 29);
  // The second line has no value field, so its value is NaN.
  EXPECT_TRUE(std::isnan(r.sensors[1].value));
}

TEST(WebPayloadTest, WhatIsNotARecordersMessageIsRefusedWhole) {
  const std::string deep(100000, '[');
  // Each case must fail and leave sensors empty, so no part of a bad message is kept. The cases
  // are: truncated or non-JSON text, channel 33, 31 wavelengths in one channel, a missing or
  // unparsable time, a string among the numbers, nesting 100000 deep, trailing text, Influx ch=0,
  // a non-numeric field, and a line without ch and s tags.
  const std::string cases[] = {
      "",
      "not json",
      "{",
      R"({"time":"2026-12-13T05:06:29Z","ch":{"1":{"wl":[1,2)",
      R"({"time":"2026-12-13T05:06:29Z","ch":{"33":{"wl":[1]}}})",
      R"({"time":"2026-12-13T05:06:29Z","ch":{"1":{"wl":[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]}}})",
      R"({"time":"yesterday","ch":{}})",
      R"({"ch":{"1":{"wl":[1]}}})",
      R"({"time":"2026-12-13T05:06:29Z","ch":{"1":{"wl":["<b>"]}}})",
      R"({"time":"2026-12-13T05:06:29Z","x":)" + deep,
      R"({"time":"2026-12-13T05:06:29Z","ch":{}} trailing)",
      "fbg,station=a,ch=0,s=1 wl=1 1",
      "fbg,station=a,ch=1,s=1 wl=abc 1",
      "fbg,station=a wl=1 1",
  };
  for (const std::string& payload : cases) {
    Readings r;
    EXPECT_FALSE(ParseReadings(payload, r)) << payload.substr(0, 80);
    EXPECT_TRUE(r.sensors.empty());
  }
  EXPECT_FALSE(ParseSensorsDescription(deep));
  // Refused because the level holds markup. The next case is refused because its channel is 0.
  EXPECT_FALSE(ParseAlarmEvent(
      R"({"time":"2026-12-13T05:06:29Z","ch":1,"s":2,"level":"<i>","state":"raised"})"));
  EXPECT_FALSE(ParseAlarmState(
      R"({"active":[{"ch":0,"s":1,"level":"HI","since":"2026-12-13T05:06:29Z"}]})"));
}

TEST(WebPayloadTest, NamesAndTextAreEscapedForAnyPage) {
  std::string out;
  AppendJsonString(out, "<script>\"a\\b\"</script>&\n\x01");
  EXPECT_EQ(out, R"("\u003cscript\u003e\"a\\b\"\u003c/script\u003e\u0026\n\u0001")");
  JsonCursor c(out);
  std::string back;
  ASSERT_TRUE(c.String(back));
  EXPECT_EQ(back, "<script>\"a\\b\"</script>&\n\x01");
}

class StationModelTest : public ::testing::Test {
 protected:
  // Topics start with "fbg", and a station is forgotten 60000 ms after it went offline.
  StationModel model_{"fbg", 60'000};
};

TEST_F(StationModelTest, AStationIsOnlineWithItsSensorsAndAlarms) {
  model_.OnMessage("fbg/site-a/status", "online", kNow);
  model_.OnMessage(
      "fbg/site-a/sensors",
      R"({"format":"json","channels":[{"ch":1,"sensors":3,"params":[{"s":1,"WL0":1.5}]}]})", kNow);
  model_.OnMessage("fbg/site-a/readings", kSample, kNow + 5);
  model_.OnMessage(
      "fbg/site-a/alarms",
      R"({"time":"2026-12-13T05:06:30.000000Z","ch":1,"s":3,"level":"HI","state":"raised","value":12.5,"limit":10})",
      kNow + 6);
  const std::string list = model_.StationsJson(kNow + 10);
  // "since" is the receive time of the status message and "lastData" is the receive time of the
  // readings (kNow+5), not the payload time. "alarms" counts the one raised alarm.
  EXPECT_NE(
      list.find(
          R"({"name":"site-a","online":true,"since":1797138389000,"lastData":1797138389005,"format":"json","alarms":1,"channels":[{"ch":1,"sensors":3}]})"),
      std::string::npos)
      << list;
  const std::string detail = *model_.DetailJson("site-a");
  EXPECT_NE(
      detail.find(
          R"({"ch":1,"s":1,"wl":1550012,"value":0.25,"time":1797138389123,"level":null,"params":{"s":1,"WL0":1.5}})"),
      std::string::npos)
      << detail;
  // Sensor 2 was null in the readings and has no params, so each of its fields is null.
  EXPECT_NE(detail.find(
                R"({"ch":1,"s":2,"wl":null,"value":null,"time":null,"level":null,"params":null})"),
            std::string::npos);
  // Sensor 3 carries the HI level from the raised alarm.
  EXPECT_NE(detail.find(R"("level":"HI","params":null})"), std::string::npos);
  EXPECT_NE(detail.find(R"("active":[{"ch":1,"s":3,"level":"HI","since":1797138390000}])"),
            std::string::npos);
  EXPECT_NE(
      detail.find(
          R"("events":[{"time":1797138390000,"ch":1,"s":3,"level":"HI","state":"raised","value":12.5,"limit":10}])"),
      std::string::npos);

  model_.OnMessage(
      "fbg/site-a/alarms",
      R"({"time":"2026-12-13T05:06:31.000000Z","ch":1,"s":3,"level":"HI","state":"cleared","value":9,"limit":10})",
      kNow + 7);
  // The cleared event removes the alarm from the active list.
  EXPECT_NE(model_.DetailJson("site-a")->find(R"("active":[])"), std::string::npos);
  model_.OnMessage("fbg/site-a/status", "offline", kNow + 8);
  // Going offline resets "since" to that message's receive time, kNow+8.
  EXPECT_NE(model_.StationsJson(kNow).find(R"("online":false,"since":1797138389008)"),
            std::string::npos);
}

TEST_F(StationModelTest, HostileMessagesNeverMakeAStationOrBreakOne) {
  model_.OnMessage("fbg/junk/readings", "not json", kNow);
  model_.OnMessage("fbg/junk/status", "maybe", kNow);
  model_.OnMessage("fbg/a/b/status", "online", kNow);
  model_.OnMessage("other/x/status", "online", kNow);
  model_.OnMessage("fbg/" + std::string(200, 'n') + "/status", "online", kNow);
  // None of the five malformed messages creates a station, and two of them count as refused.
  EXPECT_EQ(model_.StationCount(), 0u);
  EXPECT_EQ(model_.Counts().refused, 2u);

  // A name holding markup is accepted but always escaped on output. The incomplete readings that
  // follow do not remove the station.
  model_.OnMessage("fbg/<b onclick=\"x\">&/status", "online", kNow);
  model_.OnMessage("fbg/<b onclick=\"x\">&/readings", "{\"time\":", kNow);
  const std::string list = model_.StationsJson(kNow);
  EXPECT_EQ(list.find('<'), std::string::npos) << list;
  EXPECT_NE(list.find(R"("name":"\u003cb onclick=\"x\"\u003e\u0026")"), std::string::npos) << list;
  ASSERT_TRUE(model_.DetailJson("<b onclick=\"x\">&"));
}

TEST_F(StationModelTest, EventsAndTrendsStayBounded) {
  model_.OnMessage("fbg/s/status", "online", kNow);
  for (int i = 0; i < 3 * static_cast<int>(kMaxEvents); ++i) {
    model_.OnMessage(
        "fbg/s/alarms",
        R"({"time":"2026-12-13T05:06:29.000000Z","ch":1,"s":1,"level":"JUMP","state":"event","value":)" +
            std::to_string(i) + R"(,"limit":500})",
        kNow);
  }
  const std::string detail = *model_.DetailJson("s");
  // Three times the limit is sent and only kMaxEvents are kept, newest first. The newest value,
  // 599, is 3*kMaxEvents-1.
  EXPECT_EQ(Count(detail, "\"state\":\"event\""), kMaxEvents);
  // Newest first.
  EXPECT_NE(
      detail.find(
          R"("events":[{"time":1797138389000,"ch":1,"s":1,"level":"JUMP","state":"event","value":599,)"),
      std::string::npos);

  // 20 minutes at 10 readings a second.
  for (int i = 0; i < 12000; ++i) {
    const int64_t ms = 1797138000000 + i * 100;
    char time[64];
    const time_t sec = static_cast<time_t>(ms / 1000);
    tm utc{};
    gmtime_r(&sec, &utc);
    // Writes an ISO UTC time with milliseconds, so the trend follows the payload time and not the
    // fixed receive time.
    std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms % 1000));
    model_.OnMessage("fbg/s/readings",
                     std::string(R"({"time":")") + time + R"(","ch":{"1":{"wl":[)" +
                         std::to_string(1550000 + i) + R"(],"value":[0]}}})",
                     kNow);
  }
  const std::string trend = *model_.TrendJson("s", 1, 1);
  const size_t fast = trend.find("\"fast\":");
  ASSERT_NE(fast, std::string::npos);
  // 10 minutes at one a second, the last minute as received.
  EXPECT_EQ(Count(trend.substr(0, fast), "["), kSlowTrendPoints + 1);
  EXPECT_EQ(Count(trend.substr(fast), "["), kFastTrendPoints + 1);
  EXPECT_NE(trend.find("[1797139199900,1561999,0]]}"), std::string::npos);
}

TEST(SensorTrendTest, PointsKeepTheirTimeAcrossClockSteps) {
  SensorTrend trend;
  const int64_t t0 = 1797138389123;
  trend.Add({t0, 1.5f, 2.5f});
  trend.Add({t0 + 400, 1.6f, 2.6f});   // the same second: replaces the slow point
  trend.Add({t0 - 1000, 1.7f, 2.7f});  // a small step back is kept
  std::string fast, slow;
  // INT64_MIN as the start bound includes every fast point.
  trend.AppendFast(fast, INT64_MIN);
  trend.AppendSlow(slow);
  EXPECT_EQ(fast, "[[1797138389123,1.5,2.5],[1797138389523,1.6,2.6],[1797138388123,1.7,2.7]]");
  // The point 400 ms later replaced the first slow point of that second, and the step back became
  // its own slow point.
  EXPECT_EQ(slow, "[[1797138389523,1.6,2.6],[1797138388123,1.7,2.7]]");
  // A step of 30 days starts the trend again from the new time.
  const int64_t later = t0 + 30LL * 86'400'000;
  trend.Add({later, 9.0f, 9.5f});
  fast.clear();
  trend.AppendFast(fast, INT64_MIN);
  EXPECT_EQ(fast, "[[" + std::to_string(later) + ",9,9.5]]");
  EXPECT_EQ(trend.NewestMs(), later);
}

TEST_F(StationModelTest, AStationOfflineForTheForgetTimeIsDroppedAndReported) {
  model_.OnMessage("fbg/gone/status", "offline", kNow);
  model_.OnMessage("fbg/here/status", "online", kNow);
  // Taken before Forget, so Changes reports only what Forget removes.
  uint64_t seen = model_.Sequence();
  model_.Forget(kNow + 59'000);
  EXPECT_EQ(model_.StationCount(), 2u);
  // Not dropped at 59000 ms after going offline, but dropped at exactly 60000. The online station
  // stays.
  model_.Forget(kNow + 60'000);
  EXPECT_EQ(model_.StationCount(), 1u);
  std::string changed, removed;
  ASSERT_TRUE(model_.Changes(seen, changed, removed));
  EXPECT_EQ(removed, "\"gone\"");
  EXPECT_EQ(changed, "");
  EXPECT_FALSE(model_.DetailJson("gone"));
  EXPECT_TRUE(model_.DetailJson("here"));
}

}  // namespace
}  // namespace fbg::web
