#include "ui/graph/graph_render.h"

#include <QPainter>

#include "ui/graph/graph_axes.h"
#include "ui/graph/graph_curves.h"
#include "ui/graph/graph_style.h"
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
// allocate them anew. Window thread only.
std::vector<LegendEntry>& PassLegend() {
  thread_local std::vector<LegendEntry> legend;
  legend.clear();
  return legend;
}

// Wavelengths are in pm; physical quantities and spectra have no fixed unit.
QString AxisUnit(bool spectrum, const DisplayOptions& o) {
  return spectrum || o.DrawPhysical ? QString() : QStringLiteral("pm");
}

void ShowRange(GraphPassReport& report, const DisplayOptions& o, int decimals) {
  report.rangeShown = true;
  report.yMinText = FixedText(o.GraphYMin, decimals).ToQString();
  report.yMaxText = FixedText(o.GraphYMax, decimals).ToQString();
}

}  // namespace

GraphPassReport RenderGraph(QImage& image, Tables& tables, DisplayOptions& options,
                            CurveDrawing drawing) {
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

  const bool spectrum = tables.modes.DeviceMode.load(kRelaxed) == kSpectrumMode;
  // Taken before the painter starts, so the painter draws into these pixels.
  const PixelTarget pixels = PixelTarget::Of(image);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setFont(GraphFont());
  const CurveContext ctx{painter, pixels, w, h, tables, options, spectrum, drawing};
  const bool single = options.SingleSensorMode;
  std::vector<LegendEntry>& legend = PassLegend();
  DrawGrid(painter, w, h);
  if (single) {
    DrawSingleSensor(ctx, extremes, legend);
  } else {
    DrawMultiSensor(ctx, extremes, legend);
  }
  DrawLegendBlock(painter, w, h, legend, spectrum && !single);

  if (!spectrum && options.AutoRange && options.DataArrived) {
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
  DrawAxes(painter, w, h, options, AxisUnit(spectrum, options));
  return report;
}

void RedrawGraph(QImage& image, const Tables& tables, DisplayOptions options) {
  if (image.width() <= 0 || image.height() <= 0) return;
  image.fill(Qt::white);
  PassExtremes extremes;
  extremes.lo = options.GraphYMin;
  extremes.hi = options.GraphYMax;
  extremes.fresh = false;
  const bool spectrum = tables.modes.DeviceMode.load(kRelaxed) == kSpectrumMode;
  const PixelTarget pixels = PixelTarget::Of(image);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setFont(GraphFont());
  const CurveContext ctx{painter, pixels,  image.width(), image.height(),
                         tables,  options, spectrum,      CurveDrawing::kPerColumn};
  std::vector<LegendEntry>& legend = PassLegend();
  DrawGrid(painter, image.width(), image.height());
  if (options.SingleSensorMode) {
    DrawSingleSensor(ctx, extremes, legend);
  } else {
    DrawMultiSensor(ctx, extremes, legend);
  }
  DrawLegendBlock(painter, image.width(), image.height(), legend,
                  spectrum && !options.SingleSensorMode);
  DrawAxes(painter, image.width(), image.height(), options, AxisUnit(spectrum, options));
}

void DrawAxesOnly(QImage& image, const DisplayOptions& options) {
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  DrawGrid(painter, image.width(), image.height());
  DrawAxes(painter, image.width(), image.height(), options, AxisUnit(false, options));
}

}  // namespace fbg::ui
