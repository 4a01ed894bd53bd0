// Recordings opened whole: every file form, times spread over their second,
// damaged and cut lines counted, rows read again from the file, a rotated
// and compressed run as one, refusal of rows without fixed columns, cancel.

#include "review/recording_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "recording/file_compressor.h"
#include "review/row_window.h"
#include "tests/review/review_files.h"
#include "tests/support/temp_dir.h"

namespace fbg::test {
namespace {

using review::RecordingReader;
using review::RowWindow;

// The start lies on a whole second, so second-only timestamps spread from the same boundary the
// exact ones start at, and expectedNs below can use kStartNs directly.
constexpr int64_t kStartNs = 1'797'130'245'000'000'000;  // a whole second
constexpr int64_t kMs = 1'000'000;

// Every row of [0, rows) read back through a window equals expected.
void ExpectRowsRead(const RecordingReader& reader, const std::vector<std::vector<float>>& expected,
                    int64_t windowRows = 97) {
  ASSERT_EQ(reader.Rows(), static_cast<int64_t>(expected.size()));
  RowWindow window(reader);
  for (int64_t from = 0; from < reader.Rows(); from += windowRows) {
    // The last window asks past the end, so the inner loop stops at window.To() rather than at
    // from + windowRows.
    ASSERT_TRUE(window.Load(from, from + windowRows));
    for (int64_t r = from; r < window.To(); ++r) {
      for (int s = 0; s < review::kSeriesCount; ++s) {
        ASSERT_TRUE(SameReading(window.Value(r, s), expected[static_cast<size_t>(r)][s]))
            << "row " << r << " series " << s;
      }
    }
  }
}

// Opens with the given summary block size and reports the reason on failure. It then waits for the
// reading to end, so callers see the whole file and its counts.
std::unique_ptr<RecordingReader> OpenAndRead(const std::string& path, int64_t baseRows = 64) {
  auto reader = RecordingReader::Open(path, baseRows);
  EXPECT_TRUE(reader) << (reader ? "" : reader.Reason());
  if (!reader) return nullptr;
  WaitUntilRead(**reader);
  return std::move(*reader);
}

TEST(RecordingReaderTest, EveryFileFormReadsBackRowForRow) {
  TempDir dir;
  // Sixteen combinations of time format, header and line end, each overwriting the same path.
  for (RecordTimeFormat format : {RecordTimeFormat::Seconds, RecordTimeFormat::Milliseconds,
                                  RecordTimeFormat::Iso, RecordTimeFormat::EpochNs}) {
    for (bool header : {false, true}) {
      for (bool crlf : {true, false}) {
        const std::string path = (dir / "run.csv").string();
        // 250 rows 10 ms apart: whole seconds hold 100 rows each.
        const auto samples = Samples(250, kStartNs, 10 * kMs, {0, 3});
        const auto expected = WriteRows(path, samples, {format, header, crlf});
        const auto reader = OpenAndRead(path);
        ASSERT_TRUE(reader);
        EXPECT_TRUE(reader->Outcome()) << reader->Outcome().Reason();
        const review::LineCounts counts = reader->Counts();
        EXPECT_EQ(counts.damaged + counts.truncated + counts.withoutFixedColumns, 0);
        ExpectRowsRead(*reader, expected);
        // Only second-resolution timestamps lose the sub-second part, so only they make times
        // approximate.
        const bool whole = format == RecordTimeFormat::Seconds;
        EXPECT_EQ(reader->TimesApproximate(), whole);
        // Times: exact, or spread evenly over each whole second (the last,
        // unfinished second of 50 rows spread over those 50).
        RowWindow window(*reader);
        ASSERT_TRUE(window.Load(0, 250));
        for (int64_t r = 0; r < 250; ++r) {
          // At 10 ms apart, seconds one and two hold rows 0–99 and 100–199. Spreading 100 rows
          // over 1000 ms gives back 10 ms. The unfinished third second holds rows 200–249, and
          // 1000 ms / 50 = 20 ms, so row 249 lands at +2980 ms.
          const int64_t expectedNs = !whole    ? kStartNs + r * 10 * kMs
                                     : r < 200 ? kStartNs + r * 10 * kMs
                                               : kStartNs + 2'000 * kMs + (r - 200) * 20 * kMs;
          ASSERT_EQ(window.TimeOf(r), expectedNs) << "row " << r;
        }
        EXPECT_EQ(reader->LastTime(), window.TimeOf(249));
        // One second after the start is the first row of the second second: row 100.
        EXPECT_EQ(reader->RowAtTime(kStartNs + 1'000 * kMs), 100);
      }
    }
  }
}

TEST(RecordingReaderTest, DamagedLinesAndACutLastLineAreSkippedAndCounted) {
  TempDir dir;
  const std::string path = (dir / "damaged.csv").string();
  const auto samples = Samples(300, kStartNs, kMs, {1}, 0);
  std::ofstream out(path, std::ios::binary);
  std::vector<std::vector<float>> expected;
  int64_t damaged = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    std::string row = RowText(*samples[i], RecordTimeFormat::Milliseconds);
    // A row that fits both patterns is only torn, because this branch is tried first, and it is
    // counted once.
    if (i % 37 == 5) {
      size_t cut = row.size() / 2;  // torn: the rest of the row never written
      if (row[cut - 1] == ',') --cut;
      row = row.substr(0, cut) + "\r\n";
      ++damaged;
    } else if (i % 53 == 9) {
      row[row.size() / 3] = '#';
      ++damaged;
    } else {
      expected.push_back(ExpectedSeries(*samples[i]));
    }
    out << row;
  }
  // The final sample is written a second time without its CRLF, so it forms a cut last line. It is
  // counted as truncated, not damaged, and is absent from expected.
  const std::string last = RowText(*samples.back(), RecordTimeFormat::Milliseconds);
  out << last.substr(0, last.size() - 2);  // the last row, its line end never written
  out.close();

  const auto reader = OpenAndRead(path);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->Outcome());
  const review::LineCounts counts = reader->Counts();
  EXPECT_EQ(counts.damaged, damaged);
  EXPECT_EQ(counts.truncated, 1);
  ExpectRowsRead(*reader, expected, 61);
}

TEST(RecordingReaderTest, ARotatedCompressedRunOpensAsOneInTimeOrder) {
  TempDir dir;
  // Three closed files (one zstd, one gzip, one plain) and the live one;
  // a file of another run beside them stays out.
  struct Part {
    std::string name;
    std::optional<CompressionKind> compress;
  };
  // Two siblings share 11:00:00, and the "-1" one must follow its plain twin. The live run.csv
  // must come last.
  const Part parts[] = {{"run-20261213-100000.csv", CompressionKind::Zstd},
                        {"run-20261213-110000.csv", CompressionKind::Gzip},
                        {"run-20261213-110000-1.csv", std::nullopt},
                        {"run.csv", std::nullopt}};
  std::vector<std::vector<float>> expected;
  int64_t row = 0;
  for (const Part& part : parts) {
    // Each part's times continue 5 ms apart from the previous part's last row, so the four files
    // read as one sequence of 600 rows. Only the first file has a header.
    const auto samples = Samples(150, kStartNs + row * 5 * kMs, 5 * kMs, {0, 7}, row);
    const auto rows =
        WriteRows((dir / part.name).string(), samples, {RecordTimeFormat::Iso, row == 0, true});
    expected.insert(expected.end(), rows.begin(), rows.end());
    row += 150;
    if (part.compress) {
      // The compressed name gains the codec's extension, which is why the run is later opened as
      // ".csv.gz" and its first file ends in ".csv.zst".
      ASSERT_TRUE(CompressFile((dir / part.name).string(), *part.compress).ok);
    }
  }
  // This file of another run shares the first part's timestamp yet must stay out: Files() holds
  // exactly four.
  WriteRows((dir / "other-20261213-100000.csv").string(), Samples(10, kStartNs, kMs, {2}),
            {RecordTimeFormat::Iso, false, true});

  // Opening a middle, compressed part or the live file must gather the same run.
  for (const std::string opened : {"run-20261213-110000.csv.gz", "run.csv"}) {
    const auto reader = OpenAndRead((dir / opened).string());
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->Files().size(), 4u);
    EXPECT_TRUE(reader->Files()[0].ends_with("run-20261213-100000.csv.zst"));
    EXPECT_TRUE(reader->Files()[3].ends_with("run.csv"));
    EXPECT_TRUE(reader->Outcome()) << reader->Outcome().Reason();
    ExpectRowsRead(*reader, expected, 70);
    // The 600th row, index 599, is 599 × 5 ms after the start.
    EXPECT_EQ(reader->LastTime(), kStartNs + 599 * 5 * kMs);
  }
}

TEST(RecordingReaderTest, RowsWithoutFixedColumnsAreRefusedWithTheReason) {
  TempDir dir;
  const std::string path = (dir / "loose.csv").string();
  {
    std::ofstream out(path, std::ios::binary);
    for (const auto& s : Samples(40, kStartNs, kMs, {0, 1})) {
      // The false argument makes rows without fixed columns. The whole file is refused with that
      // reason and yields zero rows.
      out << RowText(*s, RecordTimeFormat::Seconds, false);
    }
  }
  const auto reader = OpenAndRead(path);
  ASSERT_TRUE(reader);
  ASSERT_FALSE(reader->Outcome());
  EXPECT_NE(reader->Outcome().Reason().find("without fixed columns"), std::string::npos)
      << reader->Outcome().Reason();
  EXPECT_EQ(reader->Rows(), 0);
}

TEST(RecordingReaderTest, AShortRunOfFewSensorsKeepsTheFinestSummaryBlock) {
  // 20,000 rows of two channels: a share of the file alone would take
  // blocks of a thousand rows or more, a few dozen steps for the whole run.
  TempDir dir;
  const std::string path = (dir / "short.csv").string();
  WriteRows(path, Samples(20000, kStartNs, 100 * kMs, {0, 1}),
            FileForm{RecordTimeFormat::Milliseconds, true, false});
  const auto reader = RecordingReader::Open(path);
  ASSERT_TRUE(reader) << reader.Reason();
  EXPECT_EQ((*reader)->RowsPerBlock(), review::kMinBaseRows);
}

TEST(RecordingReaderTest, AMissingFileFailsWithTheSystemsReason) {
  // The reason joins "cannot open", the path and the system's error text.
  const auto reader = RecordingReader::Open("/nonexistent/run.csv");
  ASSERT_FALSE(reader);
  EXPECT_EQ(reader.Reason(), "cannot open /nonexistent/run.csv: No such file or directory");
}

TEST(RecordingReaderTest, CancelStopsTheReadingAndKeepsWhatIsRead) {
  TempDir dir;
  const std::string path = (dir / "long.csv").string();
  {
    std::ofstream out(path, std::ios::binary);
    const auto samples = Samples(64, kStartNs, kMs, {0, 1, 2, 3, 4, 5, 6, 7});
    for (int repeat = 0; repeat < 200; ++repeat) {
      for (const auto& s : samples) out << RowText(*s, RecordTimeFormat::EpochNs);
    }
  }
  auto opened = RecordingReader::Open(path);
  ASSERT_TRUE(opened);
  (*opened)->Cancel();
  WaitUntilRead(**opened);
  ASSERT_FALSE((*opened)->Outcome());
  EXPECT_EQ((*opened)->Outcome().Reason(), "cancelled");
  EXPECT_LT((*opened)->Rows(), 64 * 200);
}

TEST(RecordingReaderTest, WhatIsReadIsRightWhileTheRestIsStillRead) {
  TempDir dir;
  const std::string path = (dir / "filling.csv").string();
  const auto samples = Samples(4000, kStartNs, kMs, {0, 1, 2, 3});
  const auto expected = WriteRows(path, samples, {RecordTimeFormat::Milliseconds, false, true});
  auto opened = RecordingReader::Open(path, 64);
  ASSERT_TRUE(opened);
  const RecordingReader& reader = **opened;
  RowWindow window(reader);
  const int series = review::SeriesOf(SensorIndex(2, 5), review::Quantity::Value);
  int looks = 0;
  bool finished = false;
  while (!finished) {
    finished = reader.Finished();  // then one more look at the whole
    ++looks;
    // Each level-0 block summarised so far must match a brute force over its 64 rows, because Open
    // was given 64 base rows. The last block is clamped to the rows there are.
    const size_t blocks = reader.Summary().Blocks(0);
    for (size_t b = 0; b < blocks; ++b) {
      float min = 0, max = 0;
      reader.Summary().Read(0, series, b, 1, &min, &max);
      float lo = INFINITY, hi = -INFINITY;
      for (size_t r = b * 64; r < std::min<size_t>((b + 1) * 64, expected.size()); ++r) {
        if (std::isnan(expected[r][series])) continue;
        lo = std::min(lo, expected[r][series]);
        hi = std::max(hi, expected[r][series]);
      }
      ASSERT_EQ(min, lo) << "block " << b;
      ASSERT_EQ(max, hi) << "block " << b;
    }
    const int64_t rows = reader.Rows();
    if (rows > 0) {
      // The newest rows, up to 50 of them, are read back from the file while the rest is still
      // being read.
      ASSERT_TRUE(window.Load(rows - std::min<int64_t>(rows, 50), rows));
      for (int64_t r = window.From(); r < window.To(); ++r) {
        ASSERT_TRUE(SameReading(window.Value(r, series), expected[static_cast<size_t>(r)][series]));
      }
    }
  }
  EXPECT_TRUE(reader.Outcome());
  // More than one look proves the checks also ran before reading was finished.
  EXPECT_GT(looks, 1);
}

TEST(RecordingReaderTest, RowsOfAZstdFileAreReadAgainFromTheFrameBeforeThem) {
  TempDir dir;
  const std::string path = (dir / "frames.csv").string();
  // About three frames of text.
  const auto samples = Samples(2400, kStartNs, kMs, {0, 1, 2, 3, 4, 5, 6, 7});
  const auto expected = WriteRows(path, samples, {RecordTimeFormat::EpochNs, false, true});
  // Plain text longer than two frames gives the compressed file at least three frames.
  ASSERT_GT(std::filesystem::file_size(path), 2 * kZstdFrameBytes);
  ASSERT_TRUE(CompressFile(path, CompressionKind::Zstd).ok);
  const auto reader = OpenAndRead(path + ".zst");
  ASSERT_TRUE(reader);
  ASSERT_TRUE(reader->Outcome()) << reader->Outcome().Reason();
  const size_t lastBlock = reader->BlockCount() - 1;
  // The frame before the last block starts at least two frames into the plain text and past the
  // file's start, so re-reading late rows starts there, not at the file's beginning.
  const review::StreamStart frame = reader->FrameBefore(0, reader->Block(lastBlock).offset);
  EXPECT_GE(frame.plainOffset, 2 * kZstdFrameBytes);
  EXPECT_GT(frame.fileOffset, 0u);
  ExpectRowsRead(*reader, expected, 333);
}

}  // namespace
}  // namespace fbg::test
