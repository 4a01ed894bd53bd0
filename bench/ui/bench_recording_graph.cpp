// A zoom or pan step of the graph showing a recording of 960 sensors: the
// GraphView's own drawing (the zoomed view's pipeline over the recording's
// sources) of every curve, at three depths: the whole run (every column
// from the summary's coarse blocks), the middle (1/64 of the run) and the
// deepest (a few hundred rows, read back from the file). At each depth a
// few pan steps of a tenth of the view and one zoom step in; the slowest
// step is printed per depth and over all
// (open_recording_graph_zoom_step_ms: the goal is under 16 ms).
//
// The file (epoch-ns times, fixed columns) is generated in a temporary
// folder and removed afterwards.
// Usage: bench_recording_graph [--size MB]

#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/ui/bench_support.h"
#include "recording/record_row.h"
#include "review/recording_reader.h"
#include "ui/graph/graph_view.h"

namespace {

namespace fs = std::filesystem;
constexpr double kDefaultMegabytes = 256.0;
constexpr double kBytesPerMegabyte = 1048576.0;
constexpr int kGraphWidth = 1280;
constexpr int kGraphHeight = 600;
constexpr int kPanSteps = 6;
constexpr int64_t kDeepestRows = 300;

// Rows of every sensor at 1 kHz until path holds megabytes.
void WriteRecording(const fs::path& path, double megabytes) {
  auto sample = std::make_unique<fbg::RecordSample>();
  *sample = fbg::RecordSample{};
  for (auto& p : sample->channelPresent) p = 1;
  std::vector<char> row(fbg::kMaxRecordRowBytes);
  std::ofstream out(path, std::ios::binary);
  const int64_t startNs = 1'797'130'245'000'000'000;
  double written = 0;
  for (int64_t n = 0; written < megabytes * kBytesPerMegabyte; ++n) {
    for (int k = 0; k < fbg::kSensorSlotCount; ++k) {
      sample->wavelength[k] = fbg::bench::SyntheticWavelength(k / 30, k % 30, n);
      sample->value[k] = (sample->wavelength[k] - 1511000.0f) * 0.01f;
    }
    sample->time.epochNs = startNs + n * 1'000'000;
    const size_t bytes = FormatRecordRow(*sample, true, row.data(), fbg::RecordTimeFormat::EpochNs);
    out.write(row.data(), static_cast<std::streamsize>(bytes));
    written += static_cast<double>(bytes);
  }
}

// The slowest of a zoom step into view and pan steps across it.
double StepsAt(fbg::ui::GraphView& view, double first, double span, double rows) {
  double slowest = 0;
  fbg::ui::GraphViewport v = view.View();
  v.xFirst = std::clamp(first, 0.0, std::max(rows - 1 - span, 0.0));
  v.xLast = v.xFirst + span;
  {
    const fbg::bench::Stopwatch sw;
    view.SetView(v);
    slowest = std::max(slowest, sw.Ms());
  }
  for (int k = 0; k < kPanSteps; ++k) {
    v.xFirst += span / 10;
    v.xLast += span / 10;
    const fbg::bench::Stopwatch sw;
    view.SetView(v);
    slowest = std::max(slowest, sw.Ms());
  }
  return slowest;
}

}  // namespace

int main(int argc, char** argv) {
  fbg::bench::UseOffscreenPlatformByDefault();
  QApplication app(argc, argv);
  double megabytes = kDefaultMegabytes;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--size") == 0) megabytes = std::atof(argv[i + 1]);
  }
  const fs::path dir =
      fs::temp_directory_path() / ("bench_recording_graph_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "run.csv";
  WriteRecording(file, megabytes);
  auto opened = fbg::review::RecordingReader::Open(file.string());
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.Reason().c_str());
    return 1;
  }
  const std::unique_ptr<fbg::review::RecordingReader> reader = std::move(*opened);
  while (!reader->Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double rows = static_cast<double>(reader->Rows());
  fbg::bench::Print("open_recording_graph_rows", rows, "rows");
  fbg::bench::Print("open_recording_graph_curves", fbg::kSensorSlotCount, "curves");

  fbg::ui::GraphView view;
  view.resize(kGraphWidth, kGraphHeight);
  view.ShowRecording(reader.get());
  fbg::ui::GraphViewport whole = view.View();
  whole.yMin = 1510000.0f;
  whole.yMax = 1565000.0f;
  view.SetView(whole);

  const double middle = rows / 2;
  const double wholeMs = StepsAt(view, 0, rows - 1, rows);
  const double middleSpan = std::max(rows / 64, 2.0 * kDeepestRows);
  const double middleMs = StepsAt(view, middle - middleSpan / 2, middleSpan, rows);
  // Entering the deepest view reads its rows once; its pan steps only the
  // rows that come into view.
  const double deepestMs = StepsAt(view, middle, static_cast<double>(kDeepestRows), rows);
  fbg::bench::Print("open_recording_graph_zoom_step_ms_whole_run", wholeMs, "ms");
  fbg::bench::Print("open_recording_graph_zoom_step_ms_middle", middleMs, "ms");
  fbg::bench::Print("open_recording_graph_zoom_step_ms_deepest", deepestMs, "ms");
  fbg::bench::Print("open_recording_graph_zoom_step_ms", std::max({wholeMs, middleMs, deepestMs}),
                    "ms");
  view.ShowRecording(nullptr);
  fs::remove_all(dir);
  return 0;
}
