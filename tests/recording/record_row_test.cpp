/*
 * Tests the CSV record row and header formatters, the snapshot that copies live tables into a
 * RecordSample, follow-up file naming, the local record clock and the conversion of a sample rate
 * to a period. Helpers build a sample at a fixed local time with one channel of two sensors and
 * format it into a buffer of the row bound, trimmed to the returned length. A row starts with the
 * time, then lists each present channel in ascending order as its 1-based number followed by
 * wavelength and value pairs. Each field ends in a comma, and the row ends in CRLF.
 */
#include "recording/record_row.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

#include "core/peak_assignment.h"
#include "recording/record_time.h"
#include "sample/sample_clock.h"

namespace fbg::test {
namespace {

// Fields run year, month, day, hour, minute, second, millisecond; the millisecond 123 shows up
// only in the Milliseconds time format.
const RecordTime kExampleTime{2024, 3, 5, 14, 30, 59, 123};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// FormatRecordRow returns the number of bytes written, so the resize drops the unused tail of
// NULs; this relies on no row exceeding kMaxRecordRowBytes, which LongestPossibleRowFitsTheBound
// checks.
std::string Row(const RecordSample& sample, bool fixedColumns) {
  std::string out(kMaxRecordRowBytes, '\0');
  out.resize(FormatRecordRow(sample, fixedColumns, out.data()));
  return out;
}

// One channel with two sensors, as in the description of the file format.
std::unique_ptr<RecordSample> ExampleSample() {
  // Resetting to a value-initialised sample zeroes every channel flag and sensor slot, so anything
  // not set below reads as 0.
  auto s = std::make_unique<RecordSample>();
  *s = RecordSample{};
  s->time = kExampleTime;
  s->channelPresent[0] = 1;
  // Wavelengths print with four decimals and values with six, as the expected rows show.
  s->wavelength[SensorIndex(0, 0)] = 1550012.0f;
  s->value[SensorIndex(0, 0)] = 12.0f;
  s->wavelength[SensorIndex(0, 1)] = 1551020.0f;
  s->value[SensorIndex(0, 1)] = 3.5f;
  return s;
}

TEST(RecordRowTest, ExampleRowWithFixedAndFreeColumns) {
  const auto sample = ExampleSample();
  const std::string head = "2024-03-05 14:30:59,1,1550012.0000,12.000000,1551020.0000,3.500000,";
  // With fixed columns a present channel always spans 30 sensor pairs: the 2 filled ones, then 28
  // pairs of "0,0,".
  EXPECT_EQ(Row(*sample, true), head + Repeat("0,0,", 28) + "\r\n");
  EXPECT_EQ(Row(*sample, false), head + "\r\n");
}

TEST(RecordRowTest, OnlyPresentChannelsInAscendingOrderWithTheirNumbers) {
  auto s = ExampleSample();
  // Presence alone decides whether a channel is written; its table entries are ignored while the
  // flag is 0.
  s->channelPresent[0] = 0;  // data in the table, but the channel is absent
  s->channelPresent[2] = 1;
  s->channelPresent[31] = 1;
  s->wavelength[SensorIndex(2, 29)] = 1560044.5f;
  s->value[SensorIndex(2, 29)] = -0.25f;
  // Channel index 31 prints as 32, with no pairs after it, because its only wavelength is zero.
  s->wavelength[SensorIndex(31, 0)] = -0.0f;  // no wavelength: like 0
  EXPECT_EQ(Row(*s, false), "2024-03-05 14:30:59,3,1560044.5000,-0.250000,32,\r\n");

  *s = RecordSample{};
  s->time = kExampleTime;
  // With no channel present, fixed columns add nothing, so only the time remains.
  EXPECT_EQ(Row(*s, true), "2024-03-05 14:30:59,\r\n");  // no channel at all
}

TEST(RecordRowTest, LongestPossibleRowFitsTheBound) {
  auto s = std::make_unique<RecordSample>();
  // The largest int in every time field and -FLT_MAX in every slot, with all channels present,
  // give the widest text each field can take.
  s->time = RecordTime{2147483647, 2147483647, 2147483647, 2147483647, 2147483647, 2147483647, 0};
  for (auto& p : s->channelPresent) p = 1;
  for (auto& w : s->wavelength) w = -std::numeric_limits<float>::max();
  for (auto& v : s->value) v = -std::numeric_limits<float>::max();
  EXPECT_LE(Row(*s, true).size(), kMaxRecordRowBytes);
}

TEST(RecordRowTest, TimeFormatsChangeOnlyTheTimeField) {
  auto s = ExampleSample();
  // 2024-03-05 14:30:59.123456789 UTC; the local fields stand as they are.
  s->time.epochNs = 1709649059123456789LL;
  const std::string data = "1,1550012.0000,12.000000,1551020.0000,3.500000,\r\n";
  const struct {
    RecordTimeFormat format;
    std::string time;
  } rows[] = {
      {RecordTimeFormat::Seconds, "2024-03-05 14:30:59"},
      {RecordTimeFormat::Milliseconds, "2024-03-05 14:30:59.123"},
      {RecordTimeFormat::Iso, "2024-03-05T14:30:59.123456Z"},
      {RecordTimeFormat::EpochNs, "1709649059123456789"},
  };
  for (const auto& r : rows) {
    std::string out(kMaxRecordRowBytes, '\0');
    out.resize(FormatRecordRow(*s, false, out.data(), r.format));
    EXPECT_EQ(out, r.time + "," + data);
  }
  // Before 1970 the fraction stays positive.
  s->time.epochNs = -1'500'000;  // 1969-12-31 23:59:59.9985
  std::string out(kMaxRecordRowBytes, '\0');
  out.resize(FormatRecordRow(*s, false, out.data(), RecordTimeFormat::Iso));
  EXPECT_EQ(out.substr(0, 28), "1969-12-31T23:59:59.998500Z,");
}

TEST(RecordRowTest, HeaderNamesTheColumnsOfTheRow) {
  auto s = ExampleSample();
  s->channelPresent[2] = 1;
  s->wavelength[SensorIndex(2, 0)] = 1560044.5f;
  std::string out(kMaxRecordHeaderBytes, '\0');
  // Without fixed columns the header names only the sensors the row would write, with two-digit
  // 1-based channel and sensor numbers.
  out.resize(FormatRecordHeader(*s, false, out.data()));
  EXPECT_EQ(out,
            "time,CH01,CH01_S01_wl,CH01_S01_value,CH01_S02_wl,CH01_S02_value,"
            "CH03,CH03_S01_wl,CH03_S01_value,\r\n");
  // Fixed columns: all 30 sensors of each present channel, as the row has them.
  out.assign(kMaxRecordHeaderBytes, '\0');
  out.resize(FormatRecordHeader(*s, true, out.data()));
  const std::string row = Row(*s, true);
  // Equal comma counts mean the header has exactly one name per row column.
  EXPECT_EQ(std::count(out.begin(), out.end(), ','), std::count(row.begin(), row.end(), ','));
  EXPECT_NE(out.find(",CH03_S30_value,\r\n"), std::string::npos);
  // The longest header fits its bound.
  for (int c = 0; c < kChannelCount; ++c) s->channelPresent[c] = 1;
  out.assign(kMaxRecordHeaderBytes, '\0');
  // All channels present with fixed columns is the widest header possible.
  EXPECT_LE(FormatRecordHeader(*s, true, out.data()), kMaxRecordHeaderBytes);
}

TEST(RecordRowTest, SnapshotCopiesPresenceWavelengthsAndValues) {
  auto tables = std::make_unique<Tables>();
  tables->ChannelPresent[4] = 1;
  tables->sensors.LastWavelength[SensorIndex(4, 7)] = 1555555.25f;
  tables->sensors.SensorValue[SensorIndex(4, 7)] = 7.0f;
  RecordSample sample;
  // The snapshot takes presence, LastWavelength, SensorValue and the given time; channel 3 stays 0
  // because it was never set.
  TakeSnapshot(*tables, kExampleTime, sample);
  EXPECT_EQ(sample.channelPresent[4], 1);
  EXPECT_EQ(sample.channelPresent[3], 0);
  EXPECT_EQ(sample.wavelength[SensorIndex(4, 7)], 1555555.25f);
  EXPECT_EQ(sample.value[SensorIndex(4, 7)], 7.0f);
  EXPECT_EQ(sample.time.second, 59);
}

// Every sensor's newest reading after the history rows wrapped, taken the way
// the receive path leaves it: the snapshot and the row it formats are those of
// the same readings set by hand.
TEST(RecordRowTest, SnapshotAfterTheRowsWrappedHoldsEverySensorsNewestReading) {
  auto tables = std::make_unique<Tables>();
  ClearAllTables(*tables);
  tables->modes.TrendDivisor = 16;
  // With FUNB set to 2 in every slot, each value is expected to be twice the newest wavelength.
  for (int k = 0; k < kSensorSlotCount; ++k) tables->sensors.FUNB[k] = 2.0f;
  NullMessageSink sink;
  const DecodeContext ctx{*tables, sink, nullptr};
  // Sensors lie 1600 apart and channels 10 apart, and the reading varies with frame % 50, so every
  // slot and frame differs from its neighbours.
  auto reading = [](int c, int s, int frame) {
    return 1520000.0f + 1600.0f * static_cast<float>(s) + 10.0f * static_cast<float>(c) +
           static_cast<float>(frame % 50);
  };
  constexpr int kFrames = 800;  // more than a row holds at this divisor
  for (int f = 0; f < kFrames; ++f) {
    for (int c = 0; c < kChannelCount; ++c) {
      float wl[kSensorsPerChannel];
      for (int s = 0; s < kSensorsPerChannel; ++s) wl[s] = reading(c, s, f);
      AssignChannel(ctx, c, wl, kSensorsPerChannel);
    }
  }
  auto taken = std::make_unique<RecordSample>();
  TakeSnapshot(*tables, kExampleTime, *taken);
  auto expected = std::make_unique<RecordSample>();
  expected->time = kExampleTime;
  for (int c = 0; c < kChannelCount; ++c) {
    expected->channelPresent[c] = 1;
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      const int k = SensorIndex(c, s);
      const float x = reading(c, s, kFrames - 1);
      expected->wavelength[k] = x;
      expected->value[k] = 2.0f * x;
      const TrendRowView row = tables->trend.Row(k);
      // The trend row's newest entry must equal the last reading, confirming that the history
      // wrapped without losing it.
      ASSERT_EQ(row.At(row.last), x) << k;
    }
  }
  for (int k = 0; k < kSensorSlotCount; ++k) {
    ASSERT_EQ(taken->wavelength[k], expected->wavelength[k]) << k;
    ASSERT_EQ(taken->value[k], expected->value[k]) << k;
  }
  EXPECT_EQ(Row(*taken, true), Row(*expected, true));
}

TEST(RecordTimeTest, FollowUpFileNames) {
  const struct {
    const char* savePath;
    const char* name;
  } rows[] = {
      {"/data/run/first.csv", "/data/run/kx20240305143059.csv"},
      {"first.csv", "kx20240305143059.csv"},  // no directory: the current one
      {"", "kx20240305143059.csv"},           // typed path, nothing chosen
      {"/data/run/", "/data/run/kx20240305143059.csv"},
      {"/", "/kx20240305143059.csv"},
  };
  // The name keeps the directory up to the last '/' and replaces the file name with "kx", the
  // local time as yyyyMMddHHmmss, and ".csv".
  for (const auto& r : rows) EXPECT_EQ(FollowUpFileName(r.savePath, kExampleTime), r.name);
  // Every field is zero-padded, so 2026-01-02 03:04:05 gives 20260102030405.
  EXPECT_EQ(TimeStampedStem(RecordTime{2026, 1, 2, 3, 4, 5, 0}), "kx20260102030405");
}

TEST(RecordTimeTest, LocalClockAgreesWithTheCalendar) {
  RecordClock clock;
  const std::time_t before = std::time(nullptr);
  const RecordTime t = clock.Now();
  const std::time_t after = std::time(nullptr);
  const RecordTime a = LocalTimeOf(before);
  const RecordTime b = LocalTimeOf(after);
  // The clock is read between two calls to time(), so its second may match either one.
  EXPECT_TRUE((t.year == a.year && t.second == a.second && t.minute == a.minute) ||
              (t.year == b.year && t.second == b.second && t.minute == b.minute));
  EXPECT_GE(t.millisecond, 0);
  EXPECT_LT(t.millisecond, 1000);
}

TEST(SamplePeriodTest, TruncatedToWholeMicroseconds) {
  const struct {
    float rate;
    int64_t micros;
  } rows[] = {{1.0f, 1000000}, {3.0f, 333333}, {1000.0f, 1000},
              {10000.0f, 100}, {7.0f, 142857}, {2000000.0f, 0}};
  // The period is 1/rate truncated to whole microseconds: 1/3 s is 333333.3 µs, giving 333333, and
  // 2 MHz is 0.5 µs, giving 0.
  for (const auto& r : rows) EXPECT_EQ(SamplePeriod(r.rate).count(), r.micros) << r.rate;
  // A near-zero rate would give an enormous period, so the result is capped at kMaxSamplePeriod.
  EXPECT_EQ(SamplePeriod(1e-30f), kMaxSamplePeriod);
}

}  // namespace
}  // namespace fbg::test
