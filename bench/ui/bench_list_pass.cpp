// Time of ListPass with 960 present sensors that all receive a new reading
// before every pass, in the full and in the compact layout.
#include <QApplication>

#include <memory>

#include "bench/ui/bench_support.h"
#include "ui/list/readings_list.h"

namespace {

constexpr int kWarmPasses = 50;
constexpr int kMeasuredPasses = 500;
// About the list's size in the dialog.
constexpr int kListWidth = 1180;
constexpr int kListHeight = 200;

void Run(const char* layout, bool compact, fbg::Tables& tables, int64_t& time) {
  fbg::ui::ReadingsList list;
  list.resize(kListWidth, kListHeight);
  list.show();
  list.RebuildLayout(compact);
  fbg::ui::DisplayOptions options;
  options.CompactList = compact;
  QApplication::processEvents();  // let the list be exposed, so repaints paint
  fbg::bench::Timings pass, paint;
  double cells = 0;
  for (int p = 0; p < kWarmPasses + kMeasuredPasses; ++p) {
    fbg::bench::WriteReading(tables, ++time);
    fbg::bench::Stopwatch sw;
    const fbg::ui::ListPassReport report = list.ListPass(tables, options);
    const fbg::bench::Stopwatch afterPass;
    // The repaint the pass causes, as the event loop would run it next.
    list.viewport()->repaint();
    if (p >= kWarmPasses) {
      pass.wall.push_back(sw.Ms() - afterPass.Ms());
      pass.cpu.push_back(sw.CpuMs() - afterPass.CpuMs());
      paint.Add(afterPass);
      cells += report.cellsWritten;
    }
  }
  const std::string l(layout);
  fbg::bench::PrintTimings("list_pass_" + l, pass);
  fbg::bench::Print(("list_pass_" + l + "_cells_rewritten").c_str(), cells / kMeasuredPasses, "cells/pass");
  fbg::bench::PrintTimings("list_repaint_" + l, paint);
}

}  // namespace

int main(int argc, char** argv) {
  fbg::bench::UseOffscreenPlatformByDefault();
  QApplication app(argc, argv);
  auto tables = std::make_unique<fbg::Tables>();
  fbg::ClearAllTables(*tables);
  tables->modes.TrendDivisor.store(16);
  int64_t time = 0;
  // Every sensor gets a new reading before every pass.
  fbg::bench::Print("sensors_present", fbg::kSensorSlotCount, "sensors");
  Run("full", false, *tables, time);
  Run("compact", true, *tables, time);
  return 0;
}
