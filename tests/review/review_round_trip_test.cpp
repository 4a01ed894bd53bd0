// The whole way: fbg-sim sends frames over UDP on 127.0.0.1, fbg-record
// writes them with each format option, and the opened recording's rows hold
// exactly the numbers of the file's lines, read here by a plain split.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "review/recording_reader.h"
#include "review/row_window.h"
#include "tests/recording/child_process.h"
#include "tests/recording/record_run_support.h"
#include "tests/review/review_files.h"
#include "tests/support/free_udp_port.h"
#include "tests/support/temp_dir.h"

namespace fbg::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The series of one line by a split at commas (no parser of ours): NaN for
// the "0,0" placeholder and for channels not in the line.
std::vector<float> SeriesBySplit(const std::string& line) {
  // Every series starts as NaN, so a sensor whose pair is skipped below and every channel the line
  // does not name both read back as no reading.
  std::vector<float> series(review::kSeriesCount, NAN);
  const std::vector<std::string> cells = Split(line, ',');
  // Cell 0 is the row's time and is not read. After it, each channel is a channel number followed
  // by kSensorsPerChannel wavelength,value pairs.
  size_t i = 1;
  while (i < cells.size()) {
    const int channel = std::stoi(cells[i++]);
    for (int k = 0; k < kSensorsPerChannel; ++k, i += 2) {
      // A wavelength cell of exactly "0" marks the placeholder pair. The continue still runs i +=
      // 2, so the pair's value cell is stepped over too.
      if (cells[i] == "0") continue;
      // The file numbers channels from 1; SensorIndex counts them from 0.
      const int sensor = SensorIndex(channel - 1, k);
      series[review::SeriesOf(sensor, review::Quantity::Wavelength)] =
          static_cast<float>(std::strtod(cells[i].c_str(), nullptr));
      series[review::SeriesOf(sensor, review::Quantity::Value)] =
          static_cast<float>(std::strtod(cells[i + 1].c_str(), nullptr));
    }
  }
  return series;
}

// One recorder run. The options are appended to the fixed arguments below, and approximate is what
// TimesApproximate must report for the file the run writes. In the table, the two runs without
// --time-format expect true.
struct RecorderRun {
  std::vector<std::string> options;
  bool approximate;
};

TEST(ReviewRoundTripTest, EveryFormatOptionOfTheRecorderOpensAsItsRows) {
  const RecorderRun runs[] = {
      {{"--rate", "40"}, true},
      {{"--rate", "40", "--header", "--time-format", "ms"}, false},
      {{"--rate", "40", "--time-format", "iso"}, false},
      {{"--rate", "40", "--header", "--time-format", "epoch-ns"}, false},
      {{"--every-frame", "--time-format", "ms"}, false},
      {{"--rate", "40", "--buffered"}, true},
  };
  for (const RecorderRun& run : runs) {
    // Labels each run by its second option and, when there are more than two, its last one: "40",
    // "40 ms", "40 iso", "40 epoch-ns", "--time-format ms", "40 --buffered".
    SCOPED_TRACE(run.options[1] + (run.options.size() > 2 ? " " + run.options.back() : ""));
    TempDir dir;
    const int port = FreeUdpPort();
    std::vector<std::string> args{"--udp",   std::to_string(port), "--match", "order", "--out",
                                  "run.csv", "--duration",         "1.5"};
    args.insert(args.end(), run.options.begin(), run.options.end());
    ChildProcess rec(kRecordPath, args, dir.path().string(), (dir / "rec.txt").string());
    // The simulator starts only after the recorder has printed its link line, so frames are sent
    // once it reports its UDP port.
    const auto linkLine = rec.ReadLine(20s);
    ASSERT_TRUE(linkLine && linkLine->starts_with("link: udp port")) << ReadFile(dir / "rec.txt");
    // The simulator runs for 2.5 s against the recorder's 1.5 s, so frames keep arriving until the
    // recorder stops on its own.
    ChildProcess sim(kSimPath,
                     {"--channels", "2", "--sensors", "3", "--rate", "200", "--duration", "2.5",
                      "--udp", "127.0.0.1:" + std::to_string(port)},
                     dir.path().string(), (dir / "sim.txt").string());
    ASSERT_EQ(rec.Wait(30s), std::optional<int>(0)) << ReadFile(dir / "rec.txt");
    // Only the recorder's exit status is checked; the simulator is just waited for.
    sim.Wait(30s);

    std::vector<std::string> lines = CrLfLines(ReadFile(dir / "run.csv"));
    // A header line starts with "time," and is dropped, so lines[r] lines up with reader row r.
    if (!lines.empty() && lines.front().starts_with("time,")) lines.erase(lines.begin());
    ASSERT_GE(lines.size(), 20u);

    auto opened = review::RecordingReader::Open((dir / "run.csv").string());
    ASSERT_TRUE(opened) << opened.Reason();
    const review::RecordingReader& reader = **opened;
    WaitUntilRead(reader);
    ASSERT_TRUE(reader.Outcome()) << reader.Outcome().Reason();
    // Every data line must have become exactly one row.
    ASSERT_EQ(reader.Rows(), static_cast<int64_t>(lines.size()));
    EXPECT_EQ(reader.Counts().damaged, 0);
    EXPECT_EQ(reader.TimesApproximate(), run.approximate);
    review::RowWindow window(reader);
    ASSERT_TRUE(window.Load(0, reader.Rows()));
    int64_t readings = 0;
    for (size_t r = 0; r < lines.size(); ++r) {
      const std::vector<float> expected = SeriesBySplit(lines[r]);
      readings +=
          std::count_if(expected.begin(), expected.end(), [](float v) { return !std::isnan(v); });
      for (int s = 0; s < review::kSeriesCount; ++s) {
        ASSERT_TRUE(SameReading(window.Value(static_cast<int64_t>(r), s), expected[s]))
            << "row " << r << " series " << s << ": " << lines[r].substr(0, 80);
      }
      if (r > 0) {
        const int64_t row = static_cast<int64_t>(r);
        EXPECT_GE(window.TimeOf(row), window.TimeOf(row - 1)) << "row " << r;
      }
    }
    // More readings than lines means the lines averaged more than one reading each, so a file
    // holding only placeholders fails.
    EXPECT_GT(readings, static_cast<int64_t>(lines.size()));  // the sensors did read
  }
}

}  // namespace
}  // namespace fbg::test
