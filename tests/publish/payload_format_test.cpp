/*
 * Tests the JSON and line-protocol payloads built from one record sample, the payload that
 * describes the sensors, and the table of format names. Each payload formatter writes into a
 * caller's buffer of its maximum-bytes size and returns the length written. Numbers must carry the
 * same digits as the CSV row in any locale, and the worst-case sample must fit each bound.
 */
#include "publish/payload_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/tables.h"
#include "recording/record_row.h"  // the CSV row, for the digits both share

namespace fbg {
namespace {

// 2026-12-13T05:06:29.123456Z
constexpr int64_t kEpochNs = 1'797'138'389'123'456'789;

// The sample starts zeroed with only the fixed time set, so only what a test marks present gets
// written.
std::unique_ptr<RecordSample> EmptySample() {
  auto s = std::make_unique<RecordSample>();
  *s = RecordSample{};
  s->time.epochNs = kEpochNs;
  return s;
}

// The buffer has the formatter's maximum size, and the returned count is how many bytes the
// formatter wrote.
std::string Json(const RecordSample& s, uint64_t seq = 7) {
  std::vector<char> out(kMaxJsonPayloadBytes);
  return std::string(out.data(), FormatJsonPayload(s, seq, out.data()));
}

std::string Influx(const RecordSample& s, std::string_view station = "st1") {
  std::vector<char> out(kMaxInfluxPayloadBytes);
  return std::string(out.data(), FormatInfluxPayload(s, station, out.data()));
}

TEST(PayloadFormat, JsonAndInfluxOfOneSampleTable) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    const char* name;
    int channel;
    std::vector<std::pair<int, std::pair<float, float>>> sensors;  // slot -> wl, value
    const char* json;
    const char* influx;
  };
  // A channel is written only when it is present, keyed from one. In JSON it lists slots up to the
  // last non-zero wavelength, with gaps as null. The line protocol writes one line per slot that
  // has a wavelength and leaves out a value that is not finite.
  const Row rows[] = {
      {"no channel", -1, {}, R"({"time":"2026-12-13T05:06:29.123456Z","seq":7,"ch":{}})", ""},
      {"present channel without readings",
       0,
       {},
       R"({"time":"2026-12-13T05:06:29.123456Z","seq":7,"ch":{"1":{"wl":[],"value":[]}}})",
       ""},
      {"gap is null, trailing empty slots left out",
       2,
       {{0, {1550012.5f, 12.25f}}, {2, {1551000.125f, -0.5f}}},
       R"({"time":"2026-12-13T05:06:29.123456Z","seq":7,"ch":{"3":{"wl":[1550012.5000,null,1551000.1250],"value":[12.250000,null,-0.500000]}}})",
       "fbg,station=st1,ch=3,s=1 wl=1550012.5000,value=12.250000 1797138389123456789\n"
       "fbg,station=st1,ch=3,s=3 wl=1551000.1250,value=-0.500000 1797138389123456789\n"},
      {"value not finite",
       31,
       {{29, {1540000.0f, kNan}}},
       R"({"time":"2026-12-13T05:06:29.123456Z","seq":7,"ch":{"32":{"wl":[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,1540000.0000],"value":[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]}}})",
       "fbg,station=st1,ch=32,s=30 wl=1540000.0000 1797138389123456789\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto s = EmptySample();
    // A channel of -1 leaves every channel absent, and that row has no sensors, so SensorIndex is
    // never called with it.
    if (row.channel >= 0) s->channelPresent[row.channel] = 1;
    for (const auto& [slot, reading] : row.sensors) {
      s->wavelength[SensorIndex(row.channel, slot)] = reading.first;
      s->value[SensorIndex(row.channel, slot)] = reading.second;
    }
    EXPECT_EQ(Json(*s), row.json);
    EXPECT_EQ(Influx(*s), row.influx);
  }
}

TEST(PayloadFormat, NumbersHaveTheCsvDigitsWhateverTheLocale) {
  auto s = EmptySample();
  s->channelPresent[0] = 1;
  s->wavelength[0] = 1549999.9f;
  s->value[0] = 3.14159274f;
  // A locale with ',' as its decimal point must change nothing.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  // The numeric locale is switched only around the three formatting calls and is restored before
  // any expectation runs.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  char row[kMaxRecordRowBytes];
  const std::string csv(row, FormatRecordRow(*s, false, row));
  const std::string json = Json(*s);
  const std::string influx = Influx(*s);
  std::setlocale(LC_NUMERIC, saved.c_str());
  // "%.4f" and "%f" of the CSV row.
  EXPECT_NE(csv.find(",1549999.8750,3.141593,"), std::string::npos) << csv;
  EXPECT_NE(json.find("[1549999.8750]"), std::string::npos) << json;
  EXPECT_NE(json.find("[3.141593]"), std::string::npos) << json;
  EXPECT_NE(influx.find("wl=1549999.8750,value=3.141593 "), std::string::npos) << influx;
}

TEST(PayloadFormat, StationTagIsEscapedAndCut) {
  auto s = EmptySample();
  s->channelPresent[0] = 1;
  s->wavelength[0] = 1.0f;
  // Space, comma, equals sign and backslash in the tag each get a backslash in front of them.
  EXPECT_EQ(Influx(*s, "hall 2,a=b\\c"),
            "fbg,station=hall\\ 2\\,a\\=b\\\\c,ch=1,s=1 wl=1.0000,value=0.000000 "
            "1797138389123456789\n");
  // A 200-character station name is cut to kMaxStationChars characters.
  const std::string longName(200, 'x');
  EXPECT_NE(Influx(*s, longName).find("station=" + std::string(kMaxStationChars, 'x') + ",ch="),
            std::string::npos);
}

TEST(PayloadFormat, FullSampleFitsItsBound) {
  auto s = EmptySample();
  for (int c = 0; c < kChannelCount; ++c) s->channelPresent[c] = 1;
  for (int k = 0; k < kSensorSlotCount; ++k) {
    s->wavelength[k] = -3.0e38f;  // the longest number a float writes
    s->value[k] = -3.0e38f;
  }
  // The largest sequence number, and a station made only of commas (each doubled by escaping),
  // give the worst case that each bound must still hold.
  EXPECT_LE(Json(*s, UINT64_MAX).size(), kMaxJsonPayloadBytes);
  EXPECT_LE(Influx(*s, std::string(kMaxStationChars, ',')).size(), kMaxInfluxPayloadBytes);
  const std::string lines = Influx(*s);
  // With every channel present and every slot filled, there is exactly one line per slot.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), kSensorSlotCount);
}

TEST(PayloadFormat, SensorsDescriptionAndFormatNames) {
  auto s = EmptySample();
  s->channelPresent[1] = 1;
  s->channelPresent[4] = 1;
  s->wavelength[SensorIndex(1, 7)] = 1.0f;
  // Without sensor parameters, each present channel lists its sensor count, which is the last slot
  // with a wavelength plus one. Slot 7 gives 8 for channel 2, and channel 5 with no slots gives 0.
  EXPECT_EQ(FormatSensorsPayload(*s, PayloadFormat::Influx),
            R"({"format":"influx","channels":[{"ch":2,"sensors":8},{"ch":5,"sensors":0}]})");
  // With the parameters of the sensors in use.
  auto tables = std::make_unique<Tables>();
  ClearAllTables(*tables);
  const int k = SensorIndex(1, 0);
  tables->sensors.WL0[k] = 1550000.0f;
  tables->sensors.FUNB[k] = 0.5f;
  tables->sensors.TC[k] = std::numeric_limits<float>::infinity();
  tables->sensors.TCH[k] = 3;
  tables->sensors.TCS[k] = 4;
  s->wavelength[SensorIndex(1, 7)] = 0.0f;
  s->wavelength[k] = 1.0f;
  s->channelPresent[4] = 0;
  // With the sensor table, channel 5 is now absent and drops out, and channel 2 now counts 1. Each
  // sensor's parameters follow, and the infinite TC becomes null.
  EXPECT_EQ(
      FormatSensorsPayload(*s, PayloadFormat::Json, &tables->sensors),
      R"({"format":"json","channels":[{"ch":2,"sensors":1,"params":[{"s":1,"WL0":1550000.000000,"MinWL":0.000000,"MaxWL":0.000000,"FUNA":0.000000,"FUNB":0.500000,"FUNC":0.000000,"TC":null,"TCH":3,"TCS":4}]}]})");
  EXPECT_EQ(*ParsePayloadFormat("json"), PayloadFormat::Json);
  EXPECT_EQ(*ParsePayloadFormat("influx"), PayloadFormat::Influx);
  // Names are matched case for case, and the reason quotes the given text and lists the accepted
  // names.
  EXPECT_EQ(ParsePayloadFormat("JSON").Reason(), "the format 'JSON' is none of json or influx");
  EXPECT_EQ(ParsePayloadFormat("").Reason(), "the format '' is none of json or influx");
  // Every entry of the table must turn into its format and back into the same name.
  for (const PayloadFormatEntry& entry : kPayloadFormats) {
    const Result<PayloadFormat> parsed = ParsePayloadFormat(entry.name);
    ASSERT_TRUE(parsed) << entry.name;
    EXPECT_EQ(*parsed, entry.format);
    EXPECT_EQ(PayloadFormatName(entry.format), entry.name);
  }
  EXPECT_EQ(PayloadFormatNameList(), "json or influx");
}

}  // namespace
}  // namespace fbg
