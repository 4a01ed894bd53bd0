// A zoom or pan step of the graph showing a recording of 960 sensors: the
// GraphView's own drawing (the zoomed view's pipeline over the recording's
// sources) of every curve, at three depths: the whole run (every column
// from the summary's coarse blocks), the middle (1/64 of the run) and the
// deepest (a few hundred rows, read back from the file). At each depth a
// few pan steps of a tenth of the view (zoom steps in and out at the whole
// run); per depth the wall and CPU median and max of a step, the step that
// enters a depth apart, and over all the slowest depth's median
// (open_recording_graph_zoom_step_ms: the goal is under 16 ms).
//
// The file (epoch-ns times, fixed columns) is generated in a temporary
// folder and removed afterwards.
// Usage: bench_recording_graph [--size MB] [--steps N] (steps per depth,
// more to profile them)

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
constexpr int kGraphWidth = 1000;  // as bench_graph_pass draws
constexpr int kGraphHeight = 260;
constexpr int kDefaultPanSteps = 8;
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

// Steps into a view of span rows from first and after it: pans by a tenth
// of the view, or, where the view is the whole run and cannot move, zoom
// steps of one wheel notch in and out again. The first step (entering the
// depth) is timed apart: entering the deepest view reads its rows once.
fbg::bench::Timings StepsAt(fbg::ui::GraphView& view, double first, double span, double rows,
                            int steps, double& enterMs) {
  fbg::bench::Timings t;
  fbg::ui::GraphViewport v = view.View();
  const bool whole = span >= rows - 1;
  v.xFirst = std::clamp(first, 0.0, std::max(rows - 1 - span, 0.0));
  v.xLast = v.xFirst + span;
  for (int k = 0; k <= steps; ++k) {
    fbg::ui::GraphViewport step = v;
    if (k > 0 && whole && k % 2 == 1) {
      step.xFirst = span * 0.1;  // one notch in around the middle
      step.xLast = span * 0.9;
    } else if (k > 0 && !whole) {
      step.xFirst = v.xFirst + k * span / 10;
      step.xLast = step.xFirst + span;
    }
    const fbg::bench::Stopwatch sw;
    view.SetView(step);
    if (k == 0) {
      enterMs = sw.Ms();
    } else {
      t.Add(sw);
    }
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  fbg::bench::UseOffscreenPlatformByDefault();
  QApplication app(argc, argv);
  double megabytes = kDefaultMegabytes;
  int steps = kDefaultPanSteps;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--size") == 0) megabytes = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--steps") == 0) steps = std::max(std::atoi(argv[i + 1]), 1);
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
  // Every curve in view: the default range, a view a little off the whole
  // run so that the first step draws.
  fbg::ui::GraphViewport start = view.View();
  start.xLast = (rows - 1) * 0.5;
  start.yMin = 1510000.0f;
  start.yMax = 1565000.0f;
  view.SetView(start);

  const double middle = rows / 2;
  double enterMs = 0;
  const fbg::bench::Timings whole = StepsAt(view, 0, rows - 1, rows, steps, enterMs);
  const double middleSpan = std::max(rows / 64, 2.0 * kDeepestRows);
  const fbg::bench::Timings middleSteps =
      StepsAt(view, middle - middleSpan / 2, middleSpan, rows, steps, enterMs);
  fbg::bench::Print("open_recording_graph_enter_middle_ms", enterMs, "ms");
  const fbg::bench::Timings deepest =
      StepsAt(view, middle, static_cast<double>(kDeepestRows), rows, steps, enterMs);
  fbg::bench::Print("open_recording_graph_enter_deepest_ms", enterMs, "ms");
  fbg::bench::PrintTimings("open_recording_graph_zoom_step_ms_whole_run", whole);
  fbg::bench::PrintTimings("open_recording_graph_zoom_step_ms_middle", middleSteps);
  fbg::bench::PrintTimings("open_recording_graph_zoom_step_ms_deepest", deepest);
  fbg::bench::Print("open_recording_graph_zoom_step_ms",
                    std::max({fbg::bench::Median(whole.wall), fbg::bench::Median(middleSteps.wall),
                              fbg::bench::Median(deepest.wall)}),
                    "ms");
  view.ShowRecording(nullptr);
  fs::remove_all(dir);
  return 0;
}
