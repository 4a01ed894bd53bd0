// One line read back: every time format, line end and column form the
// recorder writes, and the lines that are no row.

#include "review/row_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/review/review_rows.h"

namespace fbg::test {
namespace {

using review::LineKind;
using review::ParsedRow;
using review::RowTimeKind;
using review::RowTimeReader;

// 2026-12-13 03:04:05.678 UTC.
constexpr int64_t kNs = 1'797'130'245'678'000'000;

// Drops only the final '\n'. A CRLF row keeps its '\r', so the parser sees both line ends the
// recorder can write.
std::string WithoutLineEnd(std::string text) {
  text.pop_back();  // '\n'; a '\r' stays, as in a file read by lines
  return text;
}

TEST(RowParserTest, EveryTimeFormatAndLineEndReadsBackTheSample) {
  struct Format {
    RecordTimeFormat format;
    RowTimeKind kind;
    int64_t expectedNs;  // what the row's time says
  };
  // The Seconds format keeps no fraction. kNs ends in 678'000'000, so the expected time is kNs
  // less those 678 ms.
  const int64_t wholeSecond = kNs - kNs % 1'000'000'000;
  const Format formats[] = {
      {RecordTimeFormat::Seconds, RowTimeKind::WholeSeconds, wholeSecond},
      {RecordTimeFormat::Milliseconds, RowTimeKind::Milliseconds, kNs},
      {RecordTimeFormat::Iso, RowTimeKind::Iso, kNs},
      {RecordTimeFormat::EpochNs, RowTimeKind::EpochNs, kNs},
  };
  // One channel; three channels spread out to index 31; and no channel at all, which leaves a row
  // holding only its time.
  for (const std::vector<int>& channels : {std::vector<int>{0}, {1, 4, 31}, {}}) {
    // Row 3 leaves out the sensors where (3 + c + k) % 7 == 0, for example sensor 4 of channel 0,
    // so the rows carry gaps as well as readings.
    const auto sample = MakeSample(kNs, channels, 3);
    const std::vector<float> expected = ExpectedSeries(*sample);
    for (const Format& f : formats) {
      for (bool crlf : {true, false}) {
        const std::string line = WithoutLineEnd(RowText(*sample, f.format, true, crlf));
        RowTimeReader times;
        auto row = std::make_unique<ParsedRow>();
        ASSERT_EQ(review::ParseRowLine(line, times, *row), LineKind::Row) << line.substr(0, 80);
        EXPECT_EQ(row->time.kind, f.kind);
        EXPECT_EQ(row->time.epochNs, f.expectedNs) << line.substr(0, 40);
        for (int i = 0; i < review::kSeriesCount; ++i) {
          ASSERT_TRUE(SameReading(row->values[i], expected[i]))
              << "series " << i << ": " << row->values[i] << " vs " << expected[i];
        }
      }
    }
  }
}

// Without fixed columns, a row written with gaps is a different text. The parser must report it as
// NotFixed and not read it as a row.
TEST(RowParserTest, RowsWithoutFixedColumnsAreToldApart) {
  const auto gaps = MakeSample(kNs, {2, 5}, 3);  // some sensors without a wavelength
  RowTimeReader times;
  auto row = std::make_unique<ParsedRow>();
  EXPECT_EQ(review::ParseRowLine(WithoutLineEnd(RowText(*gaps, RecordTimeFormat::Seconds, false)),
                                 times, *row),
            LineKind::NotFixed);
  // With every sensor holding a wavelength both forms are the same text.
  auto full = MakeSample(kNs, {2}, 3);
  // Filling all of channel 2 removes its gap at sensor 2, since (3 + 2 + 2) % 7 == 0, so the
  // unfixed text is an ordinary row.
  for (int k = 0; k < kSensorsPerChannel; ++k) full->wavelength[SensorIndex(2, k)] = 1520000.0f;
  EXPECT_EQ(review::ParseRowLine(WithoutLineEnd(RowText(*full, RecordTimeFormat::Seconds, false)),
                                 times, *row),
            LineKind::Row);
}

TEST(RowParserTest, DamagedAndOtherLinesAreNeverRows) {
  const auto sample = MakeSample(kNs, {0, 1}, 3);
  const std::string good = WithoutLineEnd(RowText(*sample, RecordTimeFormat::Milliseconds));
  // The default crlf row still ends in '\r' after WithoutLineEnd; body is the same row with no
  // line end at all.
  const std::string body = good.substr(0, good.size() - 1);  // without '\r'
  const size_t firstComma = body.find(',');
  std::string swappedChannels = body;
  // Channels 0 and 1 are written as 1 and 2, and the cell after the time is the first of them.
  // Turning it into 2 names channel 2 twice.
  swappedChannels.replace(firstComma + 1, 1, "2");  // channel 2 before channel 2
  std::string letter = body;
  letter[body.size() / 2] = 'x';
  std::string lostComma = body;
  // The search starts at size - 2, so it finds the comma before the last number and not one at the
  // very end.
  lostComma.erase(body.rfind(',', body.size() - 2), 1);  // two numbers run together
  struct Case {
    std::string line;
    LineKind kind;
  };
  // Each case pairs one line with the kind the parser must give it. Times out of range, a wrong
  // channel order, stray letters and lost commas are all Damaged.
  const Case cases[] = {
      {"", LineKind::Empty},
      {"\r", LineKind::Empty},
      {WithoutLineEnd(HeaderText(*sample)), LineKind::Header},
      {body.substr(0, body.size() / 2), LineKind::Damaged},                       // cut short
      {body.substr(0, body.rfind(',', body.size() - 2) + 1), LineKind::Damaged},  // a number short
      {"2026-13-01 00:00:00," + body.substr(firstComma + 1), LineKind::Damaged},  // no such month
      {"yesterday," + body.substr(firstComma + 1), LineKind::Damaged},
      {swappedChannels, LineKind::Damaged},
      {letter, LineKind::Damaged},
      {lostComma, LineKind::Damaged},
      {std::string(1000, '\0'), LineKind::Damaged},  // a hole in the file
      {"2026-12-13 03:04:05,33," + std::string(120, '0'), LineKind::Damaged},
      {std::string(19, '9') + body.substr(firstComma), LineKind::Damaged},  // past any clock
      {"-" + std::string(19, '9') + body.substr(firstComma), LineKind::Damaged},
      {"4442-11-11 22:32:32" + body.substr(firstComma), LineKind::Damaged},  // past 64-bit ns
      {"4442-11-11 22:32:32.000" + body.substr(firstComma), LineKind::Damaged},
      {"4442-11-11T22:32:32.000000Z" + body.substr(firstComma), LineKind::Damaged},
      {"1066-10-14 09:00:00" + body.substr(firstComma), LineKind::Damaged},
      {body, LineKind::Row},
      {good, LineKind::Row},
  };
  // One time reader and one row serve every case in turn, so the two good lines at the end must
  // still parse as Row after all the damaged ones.
  RowTimeReader times;
  auto row = std::make_unique<ParsedRow>();
  for (const Case& c : cases) {
    EXPECT_EQ(review::ParseRowLine(c.line, times, *row), c.kind) << c.line.substr(0, 60);
  }
}

}  // namespace
}  // namespace fbg::test
