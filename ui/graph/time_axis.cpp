/*
 * Maps the graph's X axis to receive times and turns them into axis labels. TimeReferenceRow picks
 * the drawn curve with the largest TrendLast; RowAtPass turns a layout sample into that row's
 * index and time; NewestDrawnTime gives the "now" that relative labels count from. TimeAxisTextsOf
 * reads the time under each plot column through a callback, takes a step from NiceTimeStepNs, and
 * labels the columns where the shifted time reaches a multiple of that step, with texts from
 * TimeText.
 */
#include "ui/graph/time_axis.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_zoom.h"
#include "ui/graph/nice_ticks.h"
#include "ui/graph/shown_curves.h"

namespace fbg::ui {
namespace {

constexpr double kNsPerSecond = 1e9;
constexpr int64_t kNsPerMs = 1000000;
// The time axis offers one labelled tick per this many pixels at most: its
// texts ("-12.5 s", "12:04:05") are wider than sample counts.
constexpr int kTimeLabelPixels = 100;

// A 0.5 s step gives 1 decimal, 0.02 s gives 2, and 0.001 s gives 3.
int SecondsDecimals(double stepSeconds) {
  if (stepSeconds >= 1.0) return 0;
  if (stepSeconds >= 0.1) return 1;
  if (stepSeconds >= 0.01) return 2;
  return 3;
}

}  // namespace

RowAtPass RowAtPass::Read(const Tables& t, int slot) {
  RowAtPass r;
  r.slot = slot;
  r.source = HistorySource::Wavelengths(t, slot);
  r.row = r.source.View();
  r.start = r.source.FirstFrame();
  return r;
}

int32_t RowAtPass::IndexOf(const GraphLayout& layout, double s) const {
  if (slot < 0 || row.last < 0) return -1;
  // Rounds to the nearest, halves up; in absolute numbering the row's first sample number is taken
  // off: s 1004.6 with start 1000 gives 5.
  double i = std::floor(s + 0.5);
  if (layout.absoluteX) i -= static_cast<double>(start);
  // A spectrum row publishes its count, a wavelength row its newest index.
  const int32_t last = std::min<int32_t>(layout.quantity.Spectrum() ? row.last - 1 : row.last,
                                         kTrendRowCapacity - 1);
  // Past the row's capacity is outside too.
  if (i < 0.0 || i > static_cast<double>(last)) return -1;
  return static_cast<int32_t>(i);
}

double SampleAtX(const GraphLayout& layout, int x) {
  // A plot without width maps every column to xFirst.
  if (layout.plot.width <= 0) return layout.xFirst;
  // Linear: plot.left gives xFirst and plot.left + width gives xLast; with xFirst 0, xLast 200 and
  // width 100, column left + 25 gives sample 50.
  return layout.xFirst + static_cast<double>(x - layout.plot.left) *
                             (layout.xLast - layout.xFirst) / layout.plot.width;
}

std::optional<int64_t> NewestDrawnTime(const Tables& t, const DisplayOptions& o) {
  std::optional<int64_t> newest;
  for (const ViewCurve& v : ViewCurves(t, o)) {
    const int slot = SensorIndex(v.channel, v.sensor);
    const HistorySource source = HistorySource::Wavelengths(t, slot);
    if (source.Count() <= 0) continue;
    const std::optional<int64_t> ns = source.TimeOf(source.NewestFrame());
    if (ns && (!newest || *ns > *newest)) newest = ns;
  }
  return newest;
}

RowAtPass TimeReferenceRow(const Tables& t, const DisplayOptions& o) {
  int best = -1;
  int32_t longest = -1;
  for (const ViewCurve& v : ViewCurves(t, o)) {
    const int slot = SensorIndex(v.channel, v.sensor);
    const int32_t last = t.trend.TrendLast(slot);
    // Strictly greater keeps the first of equally long curves; with no curve drawn, the default
    // RowAtPass (slot -1) is returned.
    if (last > longest) {
      longest = last;
      best = slot;
    }
  }
  return best < 0 ? RowAtPass{} : RowAtPass::Read(t, best);
}

QString TimeText(XAxisKind kind, int64_t ns, int64_t newestNs, double stepSeconds) {
  const int decimals = SecondsDecimals(stepSeconds);
  if (kind == XAxisKind::kClockTime) {
    // Nanoseconds to milliseconds; "zzz" is cut to the step's decimals, so a 0.5 s step gives
    // "12:04:05.3".
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ns / kNsPerMs);
    QString text = at.toString(QStringLiteral("hh:mm:ss"));
    if (decimals > 0) text += QLatin1Char('.') + at.toString(QStringLiteral("zzz")).left(decimals);
    return text;
  }
  // Negative for older samples; with 1 decimal the unit is 0.1, so -0.04 s shows as "0.0 s".
  const double seconds = static_cast<double>(ns - newestNs) / kNsPerSecond;
  const double unit = std::pow(10.0, -decimals);
  // No "-0 s" for the newest sample.
  const double shown = std::fabs(seconds) < unit / 2 ? 0.0 : seconds;
  return QString::number(shown, 'f', decimals) + QStringLiteral(" s");
}

std::vector<QString> TimeAxisTexts(const Tables& t, const GraphLayout& layout,
                                   const DisplayOptions& o) {
  if (o.XAxis == XAxisKind::kSamples || layout.quantity.Spectrum() || !layout.drawn) return {};
  if (layout.plot.width <= 0) return {};
  const RowAtPass ref = TimeReferenceRow(t, o);
  const std::optional<int64_t> newest = NewestDrawnTime(t, o);
  if (ref.slot < 0 || !newest) return {};
  // Each layout sample is mapped to the reference row's index, then to that sample's receive time.
  return TimeAxisTextsOf(layout, o.XAxis, *newest, [&](double sample) -> std::optional<int64_t> {
    const int32_t i = ref.IndexOf(layout, sample);
    if (i < 0) return std::nullopt;
    return ref.TimeAt(i);
  });
}

std::vector<QString> TimeAxisTextsOf(const GraphLayout& layout, XAxisKind kind, int64_t newest,
                                     const std::function<std::optional<int64_t>(double)>& timeAt) {
  std::vector<QString> texts;
  if (kind == XAxisKind::kSamples || layout.plot.width <= 0) return texts;
  // The time under every plot column, live or zoomed alike.
  const size_t columns = static_cast<size_t>(layout.plot.width) + 1;
  std::vector<std::optional<int64_t>> times(columns);
  std::optional<int64_t> earliest, latest;
  for (size_t k = 0; k < columns; ++k) {
    const double sample = SampleAtX(layout, layout.plot.left + static_cast<int>(k));
    times[k] = timeAt(sample);
    if (!times[k]) continue;
    if (!earliest || *times[k] < *earliest) earliest = times[k];
    if (!latest || *times[k] > *latest) latest = times[k];
  }
  if (!earliest) return texts;
  // About one label per 100 pixels, and at least one.
  const int64_t step =
      NiceTimeStepNs(*latest - *earliest, std::max(1, layout.plot.width / kTimeLabelPixels));
  // Ticks fall where the time (seconds before the newest sample, or the local
  // clock) is a whole multiple of the step.
  int64_t shift = -newest;
  // Relative: shifting by -newest puts the newest sample at 0 and older ones below it.
  if (kind == XAxisKind::kClockTime) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(newest / kNsPerMs);
    // Clock: the UTC offset at the newest time is added, so multiples of the step fall on round
    // local clock values; one offset serves the whole axis.
    shift = static_cast<int64_t>(at.offsetFromUtc()) * static_cast<int64_t>(kNsPerSecond);
  }
  texts.resize(columns);
  std::optional<int64_t> before;  // shifted time of the last column with one
  for (size_t k = 0; k < columns; ++k) {
    if (!times[k]) continue;
    const int64_t at = *times[k] + shift;
    // The first multiple the time reached at this column.
    const int64_t tick =
        before ? FirstMultipleFrom(*before + 1, step) : FirstMultipleFrom(at, step);
    before = at;
    // With a 1 s step, the previous column at -2.3 s and this one at -1.8 s, the multiple -2 s is
    // reached here, so this column reads "-2 s"; the first column with a time is labelled only if
    // it lies on a multiple.
    if (tick > at) continue;
    // Taking the shift off gives back a receive time, which TimeText measures against newest.
    texts[k] = TimeText(kind, tick - shift, newest, static_cast<double>(step) / kNsPerSecond);
  }
  return texts;
}

}  // namespace fbg::ui
