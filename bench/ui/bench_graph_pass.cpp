// Time of a graph pass: 960 curves of full rows (TrendDivisor 1, 12,288
// samples each) drawn per pixel column and, as the baseline, segment by
// segment; then one sensor, and the spectra of 32 channels.
#include <QApplication>
#include <QImage>

#include <memory>

#include "bench/ui/bench_support.h"
#include "ui/graph/graph_render.h"

namespace {

// About the graph area's size in the dialog.
constexpr int kGraphWidth = 1188;
constexpr int kGraphHeight = 310;
constexpr int kWarmPasses = 3;
constexpr int kReducedPasses = 30;
constexpr int kEverySegmentPasses = 5;
constexpr int kSinglePasses = 200;
constexpr int kSpectrumPasses = 100;
constexpr int kSpectrumLength = 4096;

fbg::bench::Timings Passes(fbg::Tables& t, fbg::ui::DisplayOptions& o, fbg::ui::CurveDrawing d,
                           int count, int64_t& time, bool newReadings) {
  QImage image(kGraphWidth, kGraphHeight, QImage::Format_RGB32);
  fbg::bench::Timings timings;
  for (int p = 0; p < kWarmPasses + count; ++p) {
    if (newReadings) fbg::bench::WriteReading(t, ++time);
    fbg::bench::Stopwatch sw;
    fbg::ui::RenderGraph(image, t, o, d);
    if (p >= kWarmPasses) timings.Add(sw);
  }
  return timings;
}

void Report(const char* name, const fbg::bench::Timings& t) { fbg::bench::PrintTimings(name, t); }

}  // namespace

int main(int argc, char** argv) {
  fbg::bench::UseOffscreenPlatformByDefault();
  QApplication app(argc, argv);
  auto tables = std::make_unique<fbg::Tables>();
  fbg::Tables& t = *tables;
  fbg::ClearAllTables(t);
  t.modes.TrendDivisor.store(1);
  int64_t time = 0;
  for (int i = 0; i < fbg::kTrendRowCapacity; ++i) fbg::bench::WriteReading(t, ++time);
  fbg::bench::Print("graph_width", kGraphWidth, "px");
  fbg::bench::Print("graph_height", kGraphHeight, "px");
  fbg::bench::Print("curves", fbg::kSensorSlotCount, "curves");
  fbg::bench::Print("samples_per_curve", fbg::kTrendRowCapacity, "samples");

  fbg::ui::DisplayOptions o;
  // For profiling: only the per-column passes.
  if (argc > 1 && std::string(argv[1]) == "--per-column-only") {
    Report("graph_pass_960_curves_per_column", Passes(t, o, fbg::ui::CurveDrawing::kPerColumn, kReducedPasses, time, true));
    return 0;
  }
  const auto reduced = Passes(t, o, fbg::ui::CurveDrawing::kPerColumn, kReducedPasses, time, true);
  const auto full = Passes(t, o, fbg::ui::CurveDrawing::kEverySegment, kEverySegmentPasses, time, true);
  Report("graph_pass_960_curves_per_column", reduced);
  Report("graph_pass_960_curves_every_segment", full);
  fbg::bench::Print("graph_pass_960_curves_speedup", fbg::bench::Median(full.wall) / fbg::bench::Median(reduced.wall), "x");
  fbg::bench::Print("graph_pass_960_curves_cpu_speedup", fbg::bench::Median(full.cpu) / fbg::bench::Median(reduced.cpu), "x");

  // The start-up refresh speed: rows of 768 samples, fewer than the columns.
  t.modes.TrendDivisor.store(16);
  Report("graph_pass_960_curves_divisor_16", Passes(t, o, fbg::ui::CurveDrawing::kPerColumn, kReducedPasses, time, true));
  t.modes.TrendDivisor.store(1);

  o.SingleSensorMode = true;
  o.SelectedChannel = 5;
  o.SelectedSensor = 7;
  Report("graph_pass_single_sensor", Passes(t, o, fbg::ui::CurveDrawing::kPerColumn, kSinglePasses, time, true));

  o = fbg::ui::DisplayOptions{};
  fbg::ClearAllTables(t);
  t.modes.DeviceMode.store(fbg::kSpectrumMode);
  std::vector<float> spectrum(kSpectrumLength);
  for (int c = 0; c < fbg::kChannelCount; ++c) {
    for (int i = 0; i < kSpectrumLength; ++i) {
      spectrum[i] = static_cast<float>(2000 + 1500 * std::sin(0.01 * i + c) + 100 * std::sin(0.9 * i));
    }
    const int slot = fbg::SensorIndex(c, 0);
    t.ChannelPresent[c].store(1);
    t.sensors.SensorPresent[slot].store(1);
    t.trend.StoreSpectrum(slot, spectrum.data(), kSpectrumLength);
  }
  o.GraphYMin = 0;
  o.GraphYMax = 4096;
  Report("graph_pass_32_spectra", Passes(t, o, fbg::ui::CurveDrawing::kPerColumn, kSpectrumPasses, time, false));
  return 0;
}
