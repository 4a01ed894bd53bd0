// The pieces of a shown recording on their own: the time typed into "跳到时间",
// where a jump puts the view, and the overview strip (offscreen) over a real
// recording read from a temporary folder.

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "review/recording_reader.h"
#include "tests/review/review_files.h"
#include "tests/support/temp_dir.h"
#include "ui/recording_view/jump_time.h"
#include "ui/recording_view/overview_strip.h"
#include "ui/recording_view/view_centring.h"

namespace fbg::test {
namespace {

constexpr int64_t kNs = 1'000'000'000;

// ns of a local time.
int64_t LocalNs(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm)) * kNs;
}

TEST(JumpTimeTest, ClockTimesAndDatesInLocalTime) {
  const int64_t ten = LocalNs(2026, 3, 10, 10, 0, 0);
  const int64_t eleven = LocalNs(2026, 3, 10, 11, 0, 0);
  const int64_t lateEvening = LocalNs(2026, 3, 10, 23, 30, 0);
  const int64_t afterMidnight = LocalNs(2026, 3, 11, 0, 30, 0);
  struct Case {
    const char* text;
    int64_t first, last;
    int64_t want;  // -1: refused
  };
  const Case cases[] = {
      {"10:30:00", ten, eleven, ten + 1800 * kNs},
      {" 10:30 ", ten, eleven, ten + 1800 * kNs},
      {"10:30:15.250", ten, eleven, ten + 1815 * kNs + 250'000'000},
      {"2026-03-10 10:45:00", ten, eleven, ten + 2700 * kNs},
      {"2026-03-10T10:45:00", ten, eleven, ten + 2700 * kNs},
      // Outside the run: on its first day, for the caller to refuse.
      {"12:00:00", ten, eleven, ten + 7200 * kNs},
      // A run over midnight: a clock time after it lies on the next day.
      {"00:10:00", lateEvening, afterMidnight, LocalNs(2026, 3, 11, 0, 10, 0)},
      {"23:45", lateEvening, afterMidnight, LocalNs(2026, 3, 10, 23, 45, 0)},
      {"25:00:00", ten, eleven, -1},
      {"10:3", ten, eleven, -1},
      {"10:30:61", ten, eleven, -1},
      {"abc", ten, eleven, -1},
      {"", ten, eleven, -1},
      {"2026-13-01 10:00:00", ten, eleven, -1},
      {"2026-03-10", ten, eleven, -1},
      {"9999-12-31 23:59:59", ten, eleven, -1},  // past 64-bit nanoseconds
  };
  for (const Case& c : cases) {
    const Result<int64_t> at = ui::ParseJumpTime(c.text, c.first, c.last);
    if (c.want < 0) {
      EXPECT_FALSE(at) << c.text;
    } else {
      ASSERT_TRUE(at) << c.text << ": " << at.Reason();
      EXPECT_EQ(*at, c.want) << c.text;
    }
  }
}

TEST(ViewCentringTest, KeepsTheWidthAndStaysInsideTheRun) {
  const ui::GraphViewport zoomed{true, 100.0, 200.0, 1.0f, 2.0f};
  const ui::GraphViewport whole{};
  const ui::GraphViewport wide{true, 0.0, 5000.0, 1.0f, 2.0f};
  struct Case {
    ui::GraphViewport view;
    double row;
    double wantFirst, wantLast;
  };
  const Case cases[] = {
      {zoomed, 500.0, 450.0, 550.0}, {zoomed, 10.0, 0.0, 100.0},  // held at the run's start
      {zoomed, 990.0, 899.0, 999.0},                              // and at its end (rows 0..999)
      {whole, 500.0, 450.0, 550.0},  // from the whole run: a tenth of it
      {wide, 500.0, 0.0, 999.0},     // wider than the run: all of it
  };
  for (const Case& c : cases) {
    const ui::GraphViewport v = ui::CentredOn(c.view, c.row, 1000, 5.0f, 6.0f);
    EXPECT_TRUE(v.zoomed);
    EXPECT_DOUBLE_EQ(v.xFirst, c.wantFirst) << c.row;
    EXPECT_DOUBLE_EQ(v.xLast, c.wantLast) << c.row;
    EXPECT_EQ(v.yMin, c.view.zoomed ? c.view.yMin : 5.0f);
    EXPECT_EQ(v.yMax, c.view.zoomed ? c.view.yMax : 6.0f);
  }
}

class OverviewStripTest : public ::testing::Test {
 protected:
  static constexpr int64_t kRows = 6400;
  static constexpr int kWidth = 200;
  static constexpr int64_t kStartNs = 1'797'130'245'000'000'000;

  void SetUp() override {
    const std::string path = (dir / "run.csv").string();
    expected = WriteRows(path, Samples(kRows, kStartNs, 100'000'000, {0, 1}),
                         {RecordTimeFormat::Milliseconds, true, true});
    auto opened = review::RecordingReader::Open(path, review::kMinBaseRows);
    ASSERT_TRUE(opened) << opened.Reason();
    reader = std::move(*opened);
    WaitUntilRead(*reader);
    strip.resize(kWidth, ui::kOverviewHeight);
    strip.SetRecording(reader.get());
  }

  TempDir dir;
  std::vector<std::vector<float>> expected;
  std::unique_ptr<review::RecordingReader> reader;
  ui::OverviewStrip strip;
};

TEST_F(OverviewStripTest, DrawsTheEnvelopeOfTheShownSeriesOverTheWholeRun) {
  const std::vector<int> series = {
      review::SeriesOf(SensorIndex(0, 3), review::Quantity::Wavelength),
      review::SeriesOf(SensorIndex(1, 7), review::Quantity::Wavelength)};
  strip.SetSeries(series);
  EXPECT_EQ(strip.RowsShown(), kRows);
  float low = INFINITY, high = -INFINITY;
  for (const auto& row : expected) {
    for (int s : series) {
      if (std::isnan(row[static_cast<size_t>(s)])) continue;
      low = std::min(low, row[static_cast<size_t>(s)]);
      high = std::max(high, row[static_cast<size_t>(s)]);
    }
  }
  ASSERT_EQ(strip.Lows().size(), static_cast<size_t>(kWidth));
  float drawnLow = INFINITY, drawnHigh = -INFINITY;
  for (int c = 0; c < kWidth; ++c) {
    ASSERT_FALSE(std::isnan(strip.Lows()[c])) << "column " << c;
    EXPECT_LE(strip.Lows()[c], strip.Highs()[c]);
    drawnLow = std::min(drawnLow, strip.Lows()[c]);
    drawnHigh = std::max(drawnHigh, strip.Highs()[c]);
  }
  EXPECT_EQ(drawnLow, low);
  EXPECT_EQ(drawnHigh, high);
}

TEST_F(OverviewStripTest, MarksTheViewAndAClickAsksForItsRow) {
  strip.SetSeries({review::SeriesOf(0, review::Quantity::Wavelength)});
  EXPECT_EQ(strip.MarkedColumns(), std::make_pair(-1, -1));  // the whole run: nothing marked
  strip.SetView(ui::GraphViewport{true, kRows / 4.0, kRows / 2.0, 0.0f, 1.0f});
  EXPECT_EQ(strip.MarkedColumns(), std::make_pair(kWidth / 4, kWidth / 2 - 1));
  // The mark shows: inside the stretch the strip is tinted, outside it is not
  // (the top row lies above the envelope).
  const QImage picture = strip.grab().toImage();
  EXPECT_NE(picture.pixel(kWidth * 3 / 8, 1), picture.pixel(kWidth * 7 / 8, 1));

  QSignalSpy asked(&strip, &ui::OverviewStrip::CentreRequested);
  QTest::mouseClick(&strip, Qt::LeftButton, Qt::NoModifier, QPoint(120, ui::kOverviewHeight / 2));
  ASSERT_EQ(asked.count(), 1);
  EXPECT_DOUBLE_EQ(asked.at(0).at(0).toDouble(), 120.5 * kRows / kWidth);
}

}  // namespace
}  // namespace fbg::test
