// Time of ListPass with 960 present sensors that all receive a new reading
// before every pass, in the full and in the compact layout.
//
// "list_repaint_*" is a repaint of the whole list after the pass;
// "list_update_*" the repaint the pass itself asks for (only its changed
// cells on screen), as the event loop runs it next. "list_update_*_baseline"
// is that repaint in the same run with the stock item painter, every text
// shaped on every paint, and the whole range of changed rows repainted (the
// list before cells were painted from kept, shaped texts).
#include <QApplication>
#include <QStyledItemDelegate>
#include <memory>

#include "bench/ui/bench_support.h"
#include "ui/list/readings_list.h"

namespace {

constexpr int kWarmPasses = 50;
constexpr int kMeasuredPasses = 500;
// About the list's size in the dialog.
constexpr int kListWidth = 1180;
constexpr int kListHeight = 200;

enum class Painting { kOurs, kBaseline };

void Run(const char* layout, bool compact, fbg::Tables& tables, int64_t& time, Painting painting) {
  fbg::ui::ReadingsList list;
  if (painting == Painting::kBaseline) list.setItemDelegate(new QStyledItemDelegate(&list));
  list.resize(kListWidth, kListHeight);
  list.show();
  list.RebuildLayout(compact);
  fbg::ui::DisplayOptions options;
  options.CompactList = compact;
  QApplication::processEvents();  // let the list be exposed, so repaints paint
  fbg::bench::Timings pass, paint, update;
  double cells = 0;
  for (int p = 0; p < kWarmPasses + kMeasuredPasses; ++p) {
    fbg::bench::WriteReading(tables, ++time);
    fbg::bench::Stopwatch sw;
    const fbg::ui::ListPassReport report = list.ListPass(tables, options);
    const fbg::bench::Stopwatch afterPass;
    // The repaint the pass causes, as the event loop runs it next.
    if (painting == Painting::kBaseline) list.viewport()->update();
    QApplication::processEvents();
    const fbg::bench::Stopwatch afterUpdate;
    // A repaint of the whole list (an exposed or scrolled list).
    list.viewport()->repaint();
    if (p >= kWarmPasses) {
      pass.wall.push_back(sw.Ms() - afterPass.Ms());
      pass.cpu.push_back(sw.CpuMs() - afterPass.CpuMs());
      update.wall.push_back(afterPass.Ms() - afterUpdate.Ms());
      update.cpu.push_back(afterPass.CpuMs() - afterUpdate.CpuMs());
      paint.Add(afterUpdate);
      cells += report.cellsWritten;
    }
  }
  std::string l(layout);
  if (painting == Painting::kBaseline) {
    fbg::bench::PrintTimings("list_update_" + l + "_baseline", update);
    fbg::bench::PrintTimings("list_repaint_" + l + "_baseline", paint);
    return;
  }
  fbg::bench::PrintTimings("list_update_" + l, update);
  fbg::bench::PrintTimings("list_pass_" + l, pass);
  fbg::bench::Print(("list_pass_" + l + "_cells_rewritten").c_str(), cells / kMeasuredPasses,
                    "cells/pass");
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
  Run("full", false, *tables, time, Painting::kOurs);
  Run("full", false, *tables, time, Painting::kBaseline);
  Run("compact", true, *tables, time, Painting::kOurs);
  Run("compact", true, *tables, time, Painting::kBaseline);
  return 0;
}
