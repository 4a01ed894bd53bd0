// Time of ListPass with 960 present sensors that all receive a new reading
// before every pass, in the full and in the compact layout.
//
// "list_repaint_*" is a repaint of the whole list after the pass;
// "list_update_*" the repaint the pass itself asks for (only its changed
// cells on screen), as the event loop runs it next. "list_update_*_baseline"
// is that repaint in the same run with the stock item painter, every text
// shaped on every paint, and the whole range of changed rows repainted (the
// list before cells were painted from kept, shaped texts).
//
// "list_refresh_{full,compact}_*" is the list's share of the window's refresh passes,
// one every 16 ms as the dialog runs them, with every value cell changing
// before every pass: "_paced" with the list rewritten as the
// dialog paces it (ListPacing), "_every_pass" with the list pass and its
// repaint in every refresh pass (the dialog before the pacing). Both are the
// mean CPU time per refresh pass; "_ratio" is the one over the other.
#include <QApplication>
#include <QStyledItemDelegate>
#include <memory>

#include "bench/ui/bench_support.h"
#include "ui/list/list_pacing.h"
#include "ui/list/readings_list.h"

namespace {

constexpr int kWarmPasses = 50;
constexpr int kMeasuredPasses = 500;
// About the list's size in the dialog.
constexpr int kListWidth = 1180;
constexpr int kListHeight = 200;

enum class Painting { kOurs, kBaseline };

// The dialog's refresh period.
constexpr auto kRefreshPeriod = std::chrono::milliseconds(16);
// Refresh passes measured: 30 list passes' worth when paced.
constexpr int kRefreshPasses = 300;

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (const double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// Beside a new reading, new extremes, steps and windows for every sensor, so
// that every value cell of the full layout changes its text.
void ChangeEveryCell(fbg::Tables& t, int64_t time) {
  constexpr auto r = std::memory_order_relaxed;
  auto& st = t.sensors;
  const float wobble = static_cast<float>(time % 89) + 1.0f;
  for (int i = 0; i < fbg::kSensorSlotCount; ++i) {
    const float wl = st.LastWavelength[i].load(r);
    const float value = st.SensorValue[i].load(r);
    st.MinWavelengthSeen[i].store(wl - 10.0f * wobble, r);
    st.MaxWavelengthSeen[i].store(wl + 7.0f * wobble, r);
    st.MinValueSeen[i].store(value - 0.37f * wobble, r);
    st.MaxValueSeen[i].store(value + 0.53f * wobble, r);
    st.WavelengthStep[i].store(3.0f * wobble, r);
    st.ValueStep[i].store(0.03f * wobble, r);
    st.MinWL[i].store(wl - 1000.0f - wobble, r);
    st.MaxWL[i].store(wl + 1000.0f + 0.25f * wobble, r);
  }
}

// The list's CPU per refresh pass of the full layout, every value cell
// changing before every pass; paced as the dialog does, or in every pass.
double RefreshPasses(fbg::Tables& tables, int64_t& time, bool compact, bool paced) {
  fbg::ui::ReadingsList list;
  list.resize(kListWidth, kListHeight);
  list.show();
  list.RebuildLayout(compact);
  fbg::ui::DisplayOptions options;
  options.CompactList = compact;
  QApplication::processEvents();
  fbg::ui::ListPacing pacing;
  auto now = fbg::ui::ListPacing::Clock::now();
  std::vector<double> cpu;
  for (int p = 0; p < kWarmPasses + kRefreshPasses; ++p) {
    fbg::bench::WriteReading(tables, ++time);
    ChangeEveryCell(tables, time);
    now += kRefreshPeriod;
    const fbg::bench::Stopwatch sw;
    list.ListPass(tables, options, !paced || pacing.Due(now, true));
    QApplication::processEvents();  // the repaint the pass asked for
    if (p >= kWarmPasses) cpu.push_back(sw.CpuMs());
  }
  return Mean(cpu);
}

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
  for (const bool compact : {false, true}) {
    const std::string l = compact ? "compact" : "full";
    const double everyPass = RefreshPasses(*tables, time, compact, false);
    const double paced = RefreshPasses(*tables, time, compact, true);
    fbg::bench::Print(("list_refresh_" + l + "_every_pass_cpu_mean").c_str(), everyPass, "ms/pass");
    fbg::bench::Print(("list_refresh_" + l + "_paced_cpu_mean").c_str(), paced, "ms/pass");
    fbg::bench::Print(("list_refresh_" + l + "_paced_ratio").c_str(),
                      everyPass > 0 ? paced / everyPass : 0, "of every pass");
  }
  Run("full", false, *tables, time, Painting::kOurs);
  Run("full", false, *tables, time, Painting::kBaseline);
  Run("compact", true, *tables, time, Painting::kOurs);
  Run("compact", true, *tables, time, Painting::kBaseline);
  return 0;
}
