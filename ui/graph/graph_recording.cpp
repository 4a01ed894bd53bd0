/*
 * Draws a recording read back and answers the view's questions about it, without touching the live
 * tables. RecordingCurves, RecordingQuantity and CurveSeries decide once which sensor slots are
 * drawn and which series each reads. Drawing, range, read-out and legend all go through them, so
 * they agree. PaintRecordingGraph works in this order: it lays out the plot, computes the
 * time-axis labels before the grid so the grid stands at them, prepares the rows for the visible
 * span, then draws each shown curve through the zoomed pipeline and adds the legend and axes.
 * WholeRunView and RecordingRange give the widest view and its automatic Y range.
 */
#include "ui/graph/graph_recording.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "review/row_parser.h"
#include "ui/graph/graph_axes.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_legend.h"
#include "ui/graph/graph_render.h"
#include "ui/graph/graph_style.h"
#include "ui/graph/graph_zoom.h"
#include "ui/graph/time_axis.h"

namespace fbg::ui {
namespace {

constexpr int kValueDecimals = 3;
constexpr int64_t kNsPerMs = 1000000;
constexpr double kNoStep = 0.0;  // a read-out time shows every decimal

}  // namespace

CurveQuantity RecordingQuantity(const DisplayOptions& options) {
  // The file already holds the physical values, so with DrawPhysical the stored values are read as
  // they are, with no conversion.
  return {options.DrawPhysical ? CurveQuantity::Kind::kRecordedValue
                               : CurveQuantity::Kind::kWavelength};
}

int CurveSeries(int slot, CurveQuantity quantity) {
  return review::SeriesOf(slot, quantity.kind == CurveQuantity::Kind::kRecordedValue
                                    ? review::Quantity::Value
                                    : review::Quantity::Wavelength);
}

void RecordingCurves(const RecordingRows& rows, const DisplayOptions& o,
                     std::vector<ShownCurve>& out) {
  out.clear();
  // Single-sensor mode ignores ChannelShown. The selected channel and sensor are first clamped
  // into range, and the result is at most one curve, or none when that slot has no reading.
  if (o.SingleSensorMode) {
    const int c = ClampChannel(o.SelectedChannel);
    const int s = ClampSensor(o.SelectedSensor);
    const int slot = SensorIndex(c, s);
    // The hidden flag comes from CurveHidden, so callers skip the curve while keeping its legend
    // place and colour.
    if (rows.SensorRecorded(slot)) out.push_back(ShownCurve{c, s, slot, o.CurveHidden[slot]});
    return;
  }
  for (int c = 0; c < kChannelCount; ++c) {
    if (!o.ChannelShown[c]) continue;
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      const int slot = SensorIndex(c, s);
      if (rows.SensorRecorded(slot)) out.push_back(ShownCurve{c, s, slot, o.CurveHidden[slot]});
    }
  }
}

double WholeRunSpan(int64_t rows) {
  // xLast is the last row's number, so 100 rows give a span of 99. Zero or one row gives -1 or 0
  // here and falls back to kMinViewSamples.
  return std::max(static_cast<double>(rows - 1), kMinViewSamples);
}

std::optional<std::pair<float, float>> RecordingRange(const RecordingRows& rows,
                                                      const DisplayOptions& o, int64_t from,
                                                      int64_t to) {
  std::vector<ShownCurve> curves;
  RecordingCurves(rows, o, curves);
  const CurveQuantity quantity = RecordingQuantity(o);
  std::optional<std::pair<float, float>> range;
  for (const ShownCurve& c : curves) {
    // Hidden curves do not widen the automatic range.
    if (c.hidden) continue;
    const auto e = rows.Extremes(CurveSeries(c.slot, quantity), from, to);
    if (!e) continue;
    if (!range) {
      range = e;
      continue;
    }
    range->first = std::min(range->first, e->first);
    range->second = std::max(range->second, e->second);
  }
  // The boundary is applied once, to the combined extremes. Example: extremes 1540 to 1555 with a
  // boundary of 2 give 1538 to 1557.
  if (range) {
    range->first -= o.RangeBoundary;
    range->second += o.RangeBoundary;
  }
  return range;
}

GraphViewport WholeRunView(const RecordingRows& rows, const DisplayOptions& o) {
  GraphViewport v;
  // Marked zoomed because a recording's view is always a stretch of rows.
  v.zoomed = true;
  v.xFirst = 0;
  v.xLast = WholeRunSpan(rows.Rows());
  v.yMin = o.GraphYMin;
  v.yMax = o.GraphYMax;
  // When no curve has a value, the range from the options stays in place.
  if (o.AutoRange) {
    if (const auto range = RecordingRange(rows, o, 0, rows.Rows())) {
      v.yMin = range->first;
      v.yMax = range->second;
    }
  }
  return Limited(v, WholeRunSpan(rows.Rows()));
}

GraphLayout PaintRecordingGraph(QPainter& painter, const PixelTarget& pixels, QSize area,
                                RecordingRows& rows, const DisplayOptions& options,
                                ZoomedCurveBuffers& zoomed, WholeCurveBuffers& whole,
                                QString* failure) {
  const int w = area.width();
  const int h = area.height();
  const GraphViewport& view = options.View;
  const CurveQuantity quantity = RecordingQuantity(options);
  std::vector<ShownCurve> curves;
  RecordingCurves(rows, options, curves);
  const PlotArea plot =
      PlotFor(w, h, options.SingleSensorMode ? 1 : static_cast<int>(curves.size()), false, options,
              quantity.Unit());
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setFont(GraphFont());
  // The time axis's labels depend on the plot and the rows across it only:
  // known before the curves, so that the grid stands at them.
  GraphLayout layout;
  layout.drawn = true;
  layout.w = w;
  layout.h = h;
  layout.plot = plot;
  layout.quantity = quantity;
  layout.single = options.SingleSensorMode;
  layout.xFirst = view.xFirst;
  layout.xLast = view.xLast;
  // X values are absolute row numbers (frame k = row k).
  layout.absoluteX = true;
  layout.yMin = view.yMin;
  layout.yMax = view.yMax;
  const std::vector<QString> xTexts =
      rows.Rows() == 0
          ? std::vector<QString>{}
          : TimeAxisTextsOf(layout, options.XAxis, rows.Recording().LastTime(),
                            [&rows](double sample) {
                              // Rounds to the nearest row, as the read-out does.
                              return rows.TimeOf(static_cast<int64_t>(std::floor(sample + 0.5)));
                            });
  if (xTexts.empty()) {
    DrawZoomedGrid(painter, h, plot, view);
  } else {
    DrawGrid(painter, h, plot, kTrendRowCapacity, xTexts);
  }

  // One reading of the rows (or one plan of the summary) for every curve.
  const ZoomedX zx{plot, view.xFirst, view.xLast - view.xFirst};
  // The first sample at the left column and at the first column past the right edge bound the
  // half-open span [from, to) across the plot. The width passed to Prepare is at least 1.
  const int64_t from = zx.FirstSampleAt(plot.left);
  const int64_t to = zx.FirstSampleAt(plot.Right() + 1);
  const Status prepared = rows.Prepare(from, to, std::max(plot.width, 1));
  // The reason is passed on, but drawing goes on from the rows already held. With a null failure
  // pointer the reason is dropped.
  if (!prepared && failure != nullptr) *failure = QString::fromStdString(prepared.Reason());

  const ZoomedTarget target{painter, pixels, plot, h, view, CurveDrawing::kPerColumn,
                            zoomed,  nullptr};
  std::vector<LegendEntry>& legend = whole.legend;
  legend.clear();
  int colour = 0;
  for (const ShownCurve& c : curves) {
    if (c.hidden) {
      // Named and keeping its colour, so that the others keep theirs.
      legend.push_back(LegendEntry{colour, c.channel, c.sensor, true});
    } else {
      const RecordingSource source(rows, CurveSeries(c.slot, quantity));
      ZoomedRow row;
      row.source = &source;
      row.channel = c.channel;
      row.sensor = c.sensor;
      row.quantity = quantity;
      // A curve that draws nothing skips both its legend entry and the colour step, so the next
      // curve takes its colour.
      if (!DrawZoomedCurve(target, colour, row)) continue;
      legend.push_back(LegendEntry{colour, c.channel, c.sensor});
    }
    // Colours wrap around after kCurveColourCount curves.
    colour = (colour + 1) % kCurveColourCount;
  }
  std::vector<LegendHit> hits;
  DrawLegendBlock(painter, w, h, legend, false, &hits);

  layout.legend = std::move(hits);
  DrawAxes(painter, w, h, plot, WithShownRange(options), quantity.Unit(), xTexts);
  return layout;
}

Readout RecordingReadoutAt(const RecordingRows& rows, const GraphLayout& l, const DisplayOptions& o,
                           QPoint p) {
  Readout out;
  if (!l.drawn || p.x() < l.plot.left || p.x() > l.plot.Right() || p.y() < kGraphMargin ||
      p.y() > AxisY(l.h)) {
    return out;
  }
  out.shown = true;
  const int64_t row = static_cast<int64_t>(std::floor(SampleAtX(l, p.x()) + 0.5));
  QStringList lines;
  lines << QCoreApplication::translate("fbg::ui::GraphReadout", "行 %1").arg(row);

  // The nearest curve drawn at the row, its value as the file has it.
  std::vector<ShownCurve> curves;
  RecordingCurves(rows, o, curves);
  struct Nearest {
    ShownCurve curve;
    float value;
    int distance;
  };
  std::optional<Nearest> near;
  for (const ShownCurve& c : curves) {
    if (c.hidden) continue;
    // The series is chosen by the layout's quantity, not the current options, so the value matches
    // the picture the layout describes.
    const auto v = rows.ValueAt(row, CurveSeries(c.slot, l.quantity));
    if (!v || std::isnan(v->value)) continue;
    const int distance = std::abs(ValueToY(v->value, l.yMin, l.yMax, l.h) - p.y());
    if (!near || distance < near->distance) near = Nearest{c, v->value, distance};
  }
  // The row's time is first taken from TimeOf and then replaced by the file's own time from series
  // 0 when that row has a value.
  std::optional<int64_t> ns = rows.TimeOf(row);
  if (const auto v = rows.ValueAt(row, 0)) ns = v->timeNs;  // as the file has it
  if (ns) {
    // Integer division truncates the nanoseconds to whole milliseconds.
    QString time = QDateTime::fromMSecsSinceEpoch(*ns / kNsPerMs)
                       .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
                   QStringLiteral("  (") +
                   TimeText(XAxisKind::kSecondsBefore, *ns, rows.Recording().LastTime(), kNoStep) +
                   QLatin1Char(')');
    // The approximate-time marker is added when the recording reports its times as approximate.
    if (rows.Recording().TimesApproximate()) {
      time +=
          QLatin1Char(' ') + QCoreApplication::translate("fbg::ui::GraphReadout", "(时间为近似值)");
    }
    lines << time;
  }
  if (near) {
    out.curve = true;
    out.channel = near->curve.channel;
    out.sensor = near->curve.sensor;
    QString value = QString::number(near->value, 'f', kValueDecimals);
    const QString unit = l.quantity.Unit();
    if (!unit.isEmpty()) value += QLatin1Char(' ') + unit;
    lines
        << QStringLiteral("CH:%1 S:%2  ").arg(near->curve.channel + 1).arg(near->curve.sensor + 1) +
               value;
  }
  out.text = lines.join(QLatin1Char('\n'));
  return out;
}

}  // namespace fbg::ui
