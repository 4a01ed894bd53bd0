#include "ui/graph/graph_render.h"

#include <QCoreApplication>
#include <QPainter>
#include <optional>

#include "ui/graph/graph_axes.h"
#include "ui/graph/graph_curves.h"
#include "ui/graph/graph_legend.h"
#include "ui/graph/graph_style.h"
#include "ui/graph/graph_zoom.h"
#include "ui/graph/graph_zoom_curve.h"
#include "ui/graph/shown_curves.h"
#include "ui/graph/time_axis.h"
#include "ui/graph/whole_curve_buffers.h"
#include "ui/graph/whole_live_curves.h"
#include "ui/view_state/number_text.h"

namespace fbg::ui {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
// Range a new spectrum is drawn with, before the axes switch to the
// spectrum's full scale.
constexpr float kSpectrumDrawMax = 5000.0f;
constexpr float kSpectrumAxisMax = 4096.0f;
// Automatic ranging shows more decimals for one sensor than for many.
constexpr int kSingleRangeDecimals = 4;
constexpr int kMultiRangeDecimals = 2;
constexpr int kRangeDecimals = 2;

// The legend entries of a pass, kept between passes so that a pass does not
// allocate them anew.
std::vector<LegendEntry>& PassLegend(WholeCurveBuffers& b) {
  b.legend.clear();
  return b.legend;
}

// A zoomed view: the grid at its own X ticks, and "冻结视图" above the
// plot's top-left corner, right of the Y axis's arrow head, where no curve,
// label or legend line lies.
constexpr int kFrozenMarkLeft = 2 * kArrowHalfWidth;
constexpr int kFrozenMarkTop = 4;
const QColor kFrozenMarkColour(176, 96, 0);

void DrawGridOf(QPainter& painter, int h, const PlotArea& plot, const DisplayOptions& o,
                const Tables& t, const std::vector<QString>& xTexts) {
  if (!xTexts.empty()) {
    // Under the time axis, live or zoomed: at its labelled columns.
    DrawGrid(painter, h, plot, t.TrendRowLengthNow(), xTexts);
  } else if (o.View.zoomed) {
    DrawZoomedGrid(painter, h, plot, o.View);
  } else if (o.SingleSensorMode || !CurveQuantity::Of(t, o).Spectrum()) {
    // At the ticks the X labels of this pass get, the row length: the
    // curves set GraphXSpan only after the grid is drawn.
    DrawGrid(painter, h, plot, t.TrendRowLengthNow());
  } else {
    DrawGrid(painter, h, plot);
  }
}

// The time axis's labels of a pass, known before its curves: the grid
// stands at them. They depend on the plot and the samples across it only,
// which the curves do not change.
std::vector<QString> PassTimeTexts(int w, int h, const PlotArea& plot, const Tables& t,
                                   const DisplayOptions& o, CurveQuantity quantity) {
  GraphLayout layout = LiveLayout(w, h, plot, t, o, quantity, {});
  if (o.View.zoomed) FillZoomedLayout(layout, o.View, quantity.Spectrum());
  return TimeAxisTexts(t, layout, o);
}

void DrawFrozenViewMark(QPainter& painter, const PlotArea& plot, const DisplayOptions& o) {
  if (!o.View.zoomed) return;
  painter.save();
  painter.setFont(GraphFont());
  painter.setPen(kFrozenMarkColour);
  DrawTextAt(painter, plot.left + kFrozenMarkLeft, kFrozenMarkTop,
             QCoreApplication::translate("fbg::ui::GraphView", "冻结视图"));
  painter.restore();
}

}  // namespace

PlotArea PlotFor(int w, int h, int curves, bool spectrumLegend, const DisplayOptions& o,
                 const QString& unit) {
  const QFontMetrics fm(GraphFont());
  const DisplayOptions shown = WithShownRange(o);
  const int left = YLabelMargin(fm, shown.GraphYMin, shown.GraphYMax, unit, YLabelDecimals(shown));
  const LegendLayout legend = LayOutLegend(curves, w, h, LegendLineWidth(fm, spectrumLegend));
  return PlotBetween(w, left, legend.Margin());
}

GraphLayout LiveLayout(int w, int h, const PlotArea& plot, const Tables& t, const DisplayOptions& o,
                       CurveQuantity quantity, std::vector<LegendHit>&& legend) {
  const bool spectrum = quantity.Spectrum();
  GraphLayout l;
  l.drawn = true;
  l.w = w;
  l.h = h;
  l.plot = plot;
  l.quantity = quantity;
  l.single = o.SingleSensorMode;
  l.xFirst = 0.0;
  l.xLast = spectrum && !o.SingleSensorMode ? o.GraphXSpan : t.TrendRowLengthNow();
  l.absoluteX = false;
  l.yMin = o.GraphYMin;
  l.yMax = o.GraphYMax;
  l.legend = std::move(legend);
  return l;
}

namespace {

void ShowRange(GraphPassReport& report, const DisplayOptions& o, int decimals) {
  report.rangeShown = true;
  report.yMinText = FixedText(o.GraphYMin, decimals).ToQString();
  report.yMaxText = FixedText(o.GraphYMax, decimals).ToQString();
}

}  // namespace

GraphPassReport RenderWholeGraph(QImage& image, Tables& tables, DisplayOptions& options,
                                 CurveDrawing drawing, ZoomedCurveBuffers* zoomed,
                                 WholeCurveBuffers* whole) {
  GraphPassReport report;
  if (!options.CurveRefresh) return report;
  report.statusWritten = true;
  report.statusText = HexStatusText(options.StatusCode).ToQString();

  const int w = image.width();
  const int h = image.height();
  if (w <= 0 || h <= 0) return report;
  report.drawn = true;
  image.fill(Qt::white);

  if (tables.modes.SpectrumRangeReset.exchange(0, kRelaxed) != 0) {
    // Not shown in the range edits: the axis reset below replaces it at once.
    options.GraphYMin = 0.0f;
    options.GraphYMax = kSpectrumDrawMax;
  }

  PassExtremes extremes;
  extremes.lo = options.GraphYMin;
  extremes.hi = options.GraphYMax;
  extremes.fresh = false;

  const CurveQuantity quantity = CurveQuantity::Of(tables, options);
  const bool spectrum = quantity.Spectrum();
  const bool single = options.SingleSensorMode;
  // Laid out with the range the curves are drawn in; the labels of a range
  // that automatic ranging widens below still end left of the plot.
  const PlotArea plot = GraphPlotArea(w, h, tables, options);
  report.plot = plot;
  // Taken before the painter starts, so the painter draws into these pixels.
  const PixelTarget pixels = PixelTarget::Of(image);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setFont(GraphFont());
  std::optional<ZoomedCurveBuffers> own;
  if (zoomed == nullptr) zoomed = &own.emplace();
  std::optional<WholeCurveBuffers> ownWhole;
  if (whole == nullptr) whole = &ownWhole.emplace();
  const CurveContext ctx{painter, pixels,   plot,    h,       tables,
                         options, quantity, drawing, *zoomed, *whole};
  std::vector<LegendEntry>& legend = PassLegend(*whole);
  const std::vector<QString> xTexts = PassTimeTexts(w, h, plot, tables, options, quantity);
  DrawGridOf(painter, h, plot, options, tables, xTexts);
  if (single) {
    DrawSingleSensor(ctx, extremes, legend);
  } else {
    DrawMultiSensor(ctx, extremes, legend);
  }
  std::vector<LegendHit> hits;
  DrawLegendBlock(painter, w, h, legend, spectrum && !single, &hits);
  report.layout = LiveLayout(w, h, plot, tables, options, quantity, std::move(hits));

  // A zoomed view stays where the operator put it: no automatic ranging
  // (the live range is taken up again on return to the live view).
  if (!spectrum && options.AutoRange && options.DataArrived && !options.View.zoomed) {
    // The labels of this pass show the new range; its curves used the old one.
    const float b = options.RangeBoundary;
    options.GraphYMin = extremes.lo - b;
    options.GraphYMax = extremes.hi + b;
    ShowRange(report, options, single ? kSingleRangeDecimals : kMultiRangeDecimals);
  }

  if (spectrum && tables.modes.SpectrumAxisReset.exchange(0, kRelaxed) != 0) {
    options.GraphYMin = 0.0f;
    options.GraphYMax = kSpectrumAxisMax;
    ShowRange(report, options, kRangeDecimals);
  }
  if (options.View.zoomed) FillZoomedLayout(report.layout, options.View, spectrum);
  DrawAxes(painter, w, h, plot, WithShownRange(options), quantity.Unit(), xTexts);
  DrawFrozenViewMark(painter, plot, options);
  DrawLiveJoins(painter, *whole);
  return report;
}

namespace {

// The last pass's picture again on any painter of a w x h area: with a null
// pixel target the curves go through the painter as lines (scaled images,
// SVG).
GraphLayout PaintGraph(QPainter& painter, const PixelTarget& pixels, int w, int h,
                       const Tables& tables, DisplayOptions options, ZoomedCurveBuffers& zoomed,
                       WholeCurveBuffers& whole) {
  PassExtremes extremes;
  extremes.lo = options.GraphYMin;
  extremes.hi = options.GraphYMax;
  extremes.fresh = false;
  const CurveQuantity quantity = CurveQuantity::Of(tables, options);
  const bool spectrum = quantity.Spectrum();
  const PlotArea plot = GraphPlotArea(w, h, tables, options);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setFont(GraphFont());
  const CurveContext ctx{
      painter, pixels, plot, h, tables, options, quantity, CurveDrawing::kPerColumn, zoomed, whole};
  std::vector<LegendEntry>& legend = PassLegend(whole);
  const std::vector<QString> xTexts = PassTimeTexts(w, h, plot, tables, options, quantity);
  DrawGridOf(painter, h, plot, options, tables, xTexts);
  if (options.SingleSensorMode) {
    DrawSingleSensor(ctx, extremes, legend);
  } else {
    DrawMultiSensor(ctx, extremes, legend);
  }
  std::vector<LegendHit> hits;
  DrawLegendBlock(painter, w, h, legend, spectrum && !options.SingleSensorMode, &hits);
  GraphLayout layout = LiveLayout(w, h, plot, tables, options, quantity, std::move(hits));
  if (options.View.zoomed) FillZoomedLayout(layout, options.View, spectrum);
  DrawAxes(painter, w, h, plot, WithShownRange(options), quantity.Unit(), xTexts);
  DrawFrozenViewMark(painter, plot, options);
  DrawLiveJoins(painter, whole);
  return layout;
}
}  // namespace

GraphLayout RedrawGraph(QImage& image, const Tables& tables, DisplayOptions options,
                        ZoomedCurveBuffers* zoomed, WholeCurveBuffers* whole) {
  if (image.width() <= 0 || image.height() <= 0) return GraphLayout{};
  image.fill(Qt::white);
  // Taken before the painter starts, so the painter draws into these pixels.
  const PixelTarget pixels = PixelTarget::Of(image);
  QPainter painter(&image);
  std::optional<ZoomedCurveBuffers> own;
  if (zoomed == nullptr) zoomed = &own.emplace();
  std::optional<WholeCurveBuffers> ownWhole;
  if (whole == nullptr) whole = &ownWhole.emplace();
  return PaintGraph(painter, pixels, image.width(), image.height(), tables, options, *zoomed,
                    *whole);
}

void PaintGraphOn(QPainter& painter, QSize area, const Tables& tables,
                  const DisplayOptions& options) {
  if (area.isEmpty()) return;
  painter.fillRect(QRect(QPoint(0, 0), area), Qt::white);
  // An export or a scaled picture: rare, with buffers of its own.
  ZoomedCurveBuffers zoomed;
  WholeCurveBuffers whole;
  PaintGraph(painter, PixelTarget{}, area.width(), area.height(), tables, options, zoomed, whole);
}

PlotArea GraphPlotArea(int w, int h, const Tables& tables, const DisplayOptions& options) {
  const CurveQuantity quantity = CurveQuantity::Of(tables, options);
  return PlotFor(w, h, PossibleCurveCount(tables, options),
                 quantity.Spectrum() && !options.SingleSensorMode, options, quantity.Unit());
}

void DrawAxesOnly(QImage& image, const DisplayOptions& options) {
  // No curves yet, so no legend beside the plot.
  const QString unit = CurveQuantity::OfOptions(options).Unit();
  const PlotArea plot = PlotFor(image.width(), image.height(), 0, false, options, unit);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  DrawGrid(painter, image.height(), plot);
  DrawAxes(painter, image.width(), image.height(), plot, options, unit);
}

void FillZoomedLayout(GraphLayout& layout, const GraphViewport& view, bool spectrum) {
  layout.xFirst = view.xFirst;
  layout.xLast = view.xLast;
  layout.absoluteX = !spectrum;
  layout.yMin = view.yMin;
  layout.yMax = view.yMax;
}

}  // namespace fbg::ui
