// Time of a graph pass at 1000 x 260 pixels for four loads: 32 sensors of
// full rows, 960 sensors of rows of 768 (the start-up refresh speed), 960
// sensors of full rows and 32 spectra of 6,000 samples. Each load is drawn
// our way (columns reduced, the kept picture where it applies) and, in the
// same run, as the baseline: the same reducer and raster with every sample
// its own column entry, drawn whole (CurveDrawing::kEverySegment).
//
// Every figure is "name: value unit". "_median" is the wall time of a pass,
// "_cpu_median" the CPU time of the drawing thread (on a shared machine the
// wall time includes waiting for a core, the CPU time does not); the speedups
// divide the baseline's median by ours. "_baseline_segments" is the number of
// steps from one sample to the next the baseline draws per pass.
//
// "_full" and "_steady16" are the live case: 16 new readings per row before
// each pass, drawn with the whole picture drawn again (the view's kept
// picture forgotten before the pass) and with the picture kept from the pass
// before, which scrolls it and draws only the columns new readings reach;
// "_steady16_speedup" divides the first by the second.
// "graph_pass_960x6144_of_12288" is the same drawing while the rows still
// grow (half full).
//
// "graph_zoom8_*", "graph_zoom64_*" and "graph_pan8_*" are steps of a zoomed
// view of full rows (960 and 32 rows of 12,288): 1/8 and 1/64 of the
// history, each pass a view not drawn before (one wheel notch in or out
// around the plot's middle), and the 1/8 view moved by 7 pixels a pass. No
// readings arrive between them: what is timed is the redraw a zoom or pan
// step asks for. Their baseline draws every segment of the same views.
//
// --ours-only [name]: our drawing only, no baseline, of every load or of the
// one named (for profiling).
#include <QApplication>
#include <QImage>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/ui/bench_support.h"
#include "ui/graph/graph_picture.h"
#include "ui/graph/graph_zoom.h"

namespace {

constexpr int kGraphWidth = 1000;
constexpr int kGraphHeight = 260;
constexpr int kWarmPasses = 3;
constexpr int kOursPasses = 40;
// The baseline of 960 full rows takes about half a second a pass.
constexpr int kBaselineMaxPasses = 15;
constexpr double kBaselineBudgetMs = 4000;
constexpr int kSpectrumChannels = 32;
constexpr int kSpectrumLength = 6000;

constexpr int kSteadyReadings = 16;

struct Load {
  const char* name;
  int sensors;  // the first sensors in channel-then-sensor order; 0 = spectra
  uint32_t divisor;
  int fill = 0;  // readings before the passes; 0: the row's length
};

// One reading appended to each of the first `sensors` slots, as the receive
// worker appends them: numbered by their frame.
void AppendReading(fbg::Tables& t, int sensors, int64_t time) {
  const int rowLength = t.TrendRowLengthNow();
  for (int i = 0; i < sensors; ++i) {
    const int c = i / fbg::kSensorsPerChannel;
    const int s = i % fbg::kSensorsPerChannel;
    const int slot = fbg::SensorIndex(c, s);
    t.ChannelPresent[c].store(1);
    t.sensors.SensorPresent[slot].store(1);
    float step = 0;
    t.trend.NoteFrame(slot, static_cast<uint64_t>(time));
    t.trend.Append(slot, fbg::bench::SyntheticWavelength(c, s, time), rowLength, &step);
  }
}

void StoreSpectra(fbg::Tables& t) {
  t.modes.DeviceMode.store(fbg::kSpectrumMode);
  std::vector<float> spectrum(kSpectrumLength);
  for (int c = 0; c < kSpectrumChannels; ++c) {
    for (int i = 0; i < kSpectrumLength; ++i) {
      spectrum[i] =
          static_cast<float>(2000 + 1500 * std::sin(0.01 * i + c) + 100 * std::sin(0.9 * i));
    }
    const int slot = fbg::SensorIndex(c, 0);
    t.ChannelPresent[c].store(1);
    t.sensors.SensorPresent[slot].store(1);
    t.trend.StoreSpectrum(slot, spectrum.data(), kSpectrumLength);
  }
}

int64_t BaselineSegments(const fbg::Tables& t) {
  int64_t segments = 0;
  for (int slot = 0; slot < fbg::kSensorSlotCount; ++slot) {
    if (!t.sensors.SensorPresent[slot].load()) continue;
    const fbg::TrendRowView row = t.trend.Row(slot);
    const bool spectrum = t.modes.DeviceMode.load() == fbg::kSpectrumMode;
    const int64_t points = spectrum ? row.last : row.last + 1;
    if (points > 1) segments += points - 1;
  }
  return segments;
}

enum class Summaries { kKept, kDropped };

// Renders warm-up passes, then `count` timed ones within budgetMs; before
// each, prepare(p, picture) (not timed) does what the station does between passes
// and gives the options the pass draws with.
template <typename Prepare>
fbg::bench::Timings TimedPasses(fbg::Tables& t, fbg::ui::CurveDrawing d, int count, double budgetMs,
                                Prepare prepare) {
  QImage image(kGraphWidth, kGraphHeight, QImage::Format_RGB32);
  // The view's picture, kept from pass to pass as the window keeps it.
  fbg::ui::GraphPicture picture;
  const QSize size(kGraphWidth, kGraphHeight);
  fbg::bench::Timings timings;
  double spent = 0;
  for (int p = 0; p < kWarmPasses + count && spent < budgetMs; ++p) {
    fbg::ui::DisplayOptions o = prepare(p, picture);
    fbg::bench::Stopwatch sw;
    if (d == fbg::ui::CurveDrawing::kPerColumn) {
      picture.Pass(t, o, size);
    } else {
      fbg::ui::RenderGraph(image, t, o, d);
    }
    if (p >= kWarmPasses) {
      timings.Add(sw);
      spent += timings.wall.back();
    }
  }
  return timings;
}

fbg::bench::Timings Passes(fbg::Tables& t, const fbg::ui::DisplayOptions& start,
                           fbg::ui::CurveDrawing d, int count, double budgetMs, const Load& load,
                           int64_t& time, int readings = 1,
                           Summaries summaries = Summaries::kKept) {
  return TimedPasses(t, d, count, budgetMs, [&](int, fbg::ui::GraphPicture& picture) {
    // New readings before each pass, as in the running station.
    for (int k = 0; k < readings && load.sensors > 0; ++k) AppendReading(t, load.sensors, ++time);
    if (summaries == Summaries::kDropped) picture.Forget();
    return start;
  });
}

// A zoomed view of full rows: part of the history around its middle, and
// how it changes from one pass to the next.
struct ZoomLoad {
  const char* name;
  int sensors;
  double part;  // of the history's samples
  bool pan;     // pan steps; otherwise zoom steps
};
constexpr int kPanStepPixels = 7;

fbg::bench::Timings ZoomPasses(fbg::Tables& t, const fbg::ui::DisplayOptions& start,
                               fbg::ui::CurveDrawing d, int count, double budgetMs,
                               const ZoomLoad& load) {
  const fbg::ui::PlotArea plot = fbg::ui::GraphPlotArea(kGraphWidth, kGraphHeight, t, start);
  fbg::ui::GraphViewport view = fbg::ui::LiveViewport(t, start);
  const double span = (view.xLast - view.xFirst) * load.part;
  const double middle = (view.xFirst + view.xLast) / 2;
  view.zoomed = true;
  view.xFirst = middle - span / 2;
  view.xLast = middle + span / 2;
  return TimedPasses(t, d, count, budgetMs, [&](int p, fbg::ui::GraphPicture&) {
    if (load.pan) {
      view = fbg::ui::PannedBy(view, plot, kGraphHeight, kPanStepPixels, 0);
    } else {
      const double factor = p % 2 == 0 ? fbg::ui::kZoomStep : 1 / fbg::ui::kZoomStep;
      view = fbg::ui::ZoomedAround(view, plot, kGraphHeight, plot.left + plot.width / 2.0,
                                   kGraphHeight / 2.0, factor, 1);
    }
    fbg::ui::DisplayOptions o = start;
    o.View = view;
    return o;
  });
}

void Report(const std::string& name, const fbg::bench::Timings& t) {
  fbg::bench::Print((name + "_median").c_str(), fbg::bench::Median(t.wall), "ms");
  fbg::bench::Print((name + "_cpu_median").c_str(), fbg::bench::Median(t.cpu), "ms");
}

}  // namespace

int main(int argc, char** argv) {
  fbg::bench::UseOffscreenPlatformByDefault();
  QApplication app(argc, argv);
  const bool oursOnly = argc > 1 && std::strcmp(argv[1], "--ours-only") == 0;
  const std::string only = oursOnly && argc > 2 ? argv[2] : "";
  auto tables = std::make_unique<fbg::Tables>();
  fbg::Tables& t = *tables;
  fbg::bench::Print("graph_width", kGraphWidth, "px");
  fbg::bench::Print("graph_height", kGraphHeight, "px");

  const Load loads[] = {
      {"graph_pass_32x12288", 32, 1},
      {"graph_pass_960x768", fbg::kSensorSlotCount, 16},
      {"graph_pass_960x12288", fbg::kSensorSlotCount, 1},
      {"graph_pass_960x6144_of_12288", fbg::kSensorSlotCount, 1, fbg::kTrendRowCapacity / 2},
      {"graph_pass_32_spectra_x6000", 0, 1},
  };
  for (const Load& load : loads) {
    if (!only.empty() && only != load.name) continue;
    fbg::ClearAllTables(t);
    fbg::ui::DisplayOptions o;
    int64_t time = 0;
    t.modes.TrendDivisor.store(load.divisor);
    if (load.sensors > 0) {
      const int fill = load.fill > 0 ? load.fill : t.TrendRowLengthNow();
      for (int i = 0; i < fill; ++i) AppendReading(t, load.sensors, ++time);
    } else {
      StoreSpectra(t);
      o.GraphYMin = 0;
      o.GraphYMax = 4096;
    }
    const std::string name = load.name;
    const auto ours =
        Passes(t, o, fbg::ui::CurveDrawing::kPerColumn, kOursPasses, 1e12, load, time);
    Report(name + "_ours", ours);
    if (load.sensors > 0 && !oursOnly) {
      const auto full = Passes(t, o, fbg::ui::CurveDrawing::kPerColumn, kOursPasses, 1e12, load,
                               time, kSteadyReadings, Summaries::kDropped);
      Report(name + "_full", full);
      const auto steady = Passes(t, o, fbg::ui::CurveDrawing::kPerColumn, kOursPasses, 1e12, load,
                                 time, kSteadyReadings, Summaries::kKept);
      Report(name + "_steady16", steady);
      fbg::bench::Print((name + "_steady16_speedup").c_str(),
                        fbg::bench::Median(full.wall) / fbg::bench::Median(steady.wall), "x");
      fbg::bench::Print((name + "_steady16_cpu_speedup").c_str(),
                        fbg::bench::Median(full.cpu) / fbg::bench::Median(steady.cpu), "x");
    }
    if (oursOnly) continue;
    const auto base = Passes(t, o, fbg::ui::CurveDrawing::kEverySegment, kBaselineMaxPasses,
                             kBaselineBudgetMs, load, time);
    Report(name + "_baseline", base);
    fbg::bench::Print((name + "_baseline_segments").c_str(),
                      static_cast<double>(BaselineSegments(t)), "segments");
    fbg::bench::Print((name + "_speedup").c_str(),
                      fbg::bench::Median(base.wall) / fbg::bench::Median(ours.wall), "x");
    fbg::bench::Print((name + "_cpu_speedup").c_str(),
                      fbg::bench::Median(base.cpu) / fbg::bench::Median(ours.cpu), "x");
  }

  const ZoomLoad zooms[] = {
      {"graph_zoom8_960x12288", fbg::kSensorSlotCount, 1.0 / 8, false},
      {"graph_zoom64_960x12288", fbg::kSensorSlotCount, 1.0 / 64, false},
      {"graph_pan8_960x12288", fbg::kSensorSlotCount, 1.0 / 8, true},
      {"graph_zoom8_32x12288", 32, 1.0 / 8, false},
      {"graph_zoom64_32x12288", 32, 1.0 / 64, false},
      {"graph_pan8_32x12288", 32, 1.0 / 8, true},
  };
  int filled = -1;
  for (const ZoomLoad& load : zooms) {
    if (!only.empty() && only != load.name) continue;
    if (filled != load.sensors) {
      // Fresh tables: the rows count their readings for the tables' life, and
      // a view spans the rows alike only when they have counted alike.
      tables = std::make_unique<fbg::Tables>();
      fbg::Tables& fresh = *tables;
      fresh.modes.TrendDivisor.store(1);
      int64_t time = 0;
      // Past the row's length, so that every ring has wrapped.
      for (int i = 0; i < fresh.TrendRowLengthNow() + 1000; ++i)
        AppendReading(fresh, load.sensors, ++time);
      filled = load.sensors;
      const fbg::ui::PlotArea plot =
          fbg::ui::GraphPlotArea(kGraphWidth, kGraphHeight, fresh, fbg::ui::DisplayOptions{});
      fbg::bench::Print(("graph_plot_columns_" + std::to_string(load.sensors)).c_str(),
                        plot.width + 1, "px");
    }
    const fbg::ui::DisplayOptions o;
    const std::string name = load.name;
    const auto ours =
        ZoomPasses(*tables, o, fbg::ui::CurveDrawing::kPerColumn, kOursPasses, 1e12, load);
    Report(name + "_ours", ours);
    if (oursOnly) continue;
    const auto base = ZoomPasses(*tables, o, fbg::ui::CurveDrawing::kEverySegment,
                                 kBaselineMaxPasses, kBaselineBudgetMs, load);
    Report(name + "_baseline", base);
    fbg::bench::Print((name + "_speedup").c_str(),
                      fbg::bench::Median(base.wall) / fbg::bench::Median(ours.wall), "x");
    fbg::bench::Print((name + "_cpu_speedup").c_str(),
                      fbg::bench::Median(base.cpu) / fbg::bench::Median(ours.cpu), "x");
  }
  return 0;
}
