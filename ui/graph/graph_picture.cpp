#include "ui/graph/graph_picture.h"

#include <QPainter>
#include <algorithm>

#include "ui/graph/graph_axes.h"
#include "ui/graph/graph_legend.h"
#include "ui/graph/graph_recording.h"
#include "ui/graph/graph_style.h"
#include "ui/graph/graph_zoom.h"
#include "ui/graph/shown_curves.h"
#include "ui/graph/time_axis.h"
#include "ui/view_state/number_text.h"

namespace fbg::ui {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
// One of the two fast raster formats; no alpha needed.
constexpr QImage::Format kPictureFormat = QImage::Format_RGB32;
// Automatic ranging after the multi-sensor drawing shows two decimals.
constexpr int kMultiRangeDecimals = 2;
// The range a new spectrum is drawn with (as the whole pass takes it).
constexpr float kSpectrumDrawMax = 5000.0f;

bool SameEntries(const std::vector<LegendEntry>& a, const std::vector<LegendEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const LegendEntry& x, const LegendEntry& y) {
                      return x.colour == y.colour && x.channel == y.channel &&
                             x.sensor == y.sensor && x.hidden == y.hidden;
                    });
}

// Whether the pass is the live multi-sensor drawing of wavelengths or
// physical values, the one the picture keeps.
bool LiveStripCase(const Tables& t, const DisplayOptions& o) {
  return !o.SingleSensorMode && !o.View.zoomed && !CurveQuantity::Of(t, o).Spectrum();
}

void PreparePainter(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setFont(GraphFont());
}

}  // namespace

void GraphPicture::Forget() {
  strip_.Forget();
  layersValid_ = false;
  plotKey_ = PlotKey{};
}

GraphPassReport GraphPicture::Pass(Tables& tables, DisplayOptions& options, QSize size) {
  GraphPassReport report;
  if (!options.CurveRefresh) return report;
  changed_ = QRect(QPoint(0, 0), size);
  if (LiveStripCase(tables, options) && size.width() > 0 && size.height() > 0) {
    report.statusWritten = true;
    report.statusText = HexStatusText(options.StatusCode).ToQString();
    report.drawn = true;
    if (tables.modes.SpectrumRangeReset.exchange(0, kRelaxed) != 0) {
      // Set on entering spectrum mode: the spectrum's range, as the whole
      // pass takes it.
      options.GraphYMin = 0.0f;
      options.GraphYMax = kSpectrumDrawMax;
    }
    if (KeptPass(tables, options, size, false, report)) return report;
  }
  Forget();
  if (image_.size() != size || image_.format() != kPictureFormat)
    image_ = QImage(size, kPictureFormat);
  lastFull_ = true;
  lastColumns_ = 0;
  return RenderWholeGraph(image_, tables, options, CurveDrawing::kPerColumn, &zoomed_, &whole_);
}

GraphLayout GraphPicture::RecordingPass(RecordingRows& rows, const DisplayOptions& options,
                                        QSize size, QString* failure) {
  Forget();
  if (size.isEmpty()) return GraphLayout{};
  if (image_.size() != size || image_.format() != kPictureFormat)
    image_ = QImage(size, kPictureFormat);
  image_.fill(Qt::white);
  changed_ = QRect(QPoint(0, 0), size);
  lastFull_ = true;
  lastColumns_ = 0;
  // Taken before the painter starts, so the painter draws into these pixels.
  const PixelTarget pixels = PixelTarget::Of(image_);
  QPainter painter(&image_);
  return PaintRecordingGraph(painter, pixels, size, rows, options, zoomed_, whole_, failure);
}

void GraphPicture::Clear() {
  Forget();
  image_ = QImage();
}

GraphLayout GraphPicture::Redraw(const Tables& tables, DisplayOptions options, QSize size) {
  if (size.isEmpty()) return GraphLayout{};
  if (LiveStripCase(tables, options)) {
    GraphPassReport report;
    // The tables are only read: no reset flag is taken without a pass.
    if (KeptPass(tables, options, size, true, report)) return report.layout;
  }
  Forget();
  image_ = QImage(size, kPictureFormat);
  return RedrawGraph(image_, tables, options, &zoomed_, &whole_);
}

bool GraphPicture::KeptPass(const Tables& tables, DisplayOptions& options, QSize size, bool redraw,
                            GraphPassReport& report) {
  const int w = size.width();
  const int h = size.height();
  const CurveQuantity quantity = CurveQuantity::Of(tables, options);
  const PlotKey pk{w,
                   h,
                   PossibleCurveCount(tables, options),
                   options.GraphYMin,
                   options.GraphYMax,
                   quantity.Physical()};
  if (!(pk == plotKey_)) {
    plot_ = GraphPlotArea(w, h, tables, options);
    plotKey_ = pk;
  }
  const PlotArea plot = plot_;
  if (plot.width <= 0 || PlotHeight(h) <= 0) return false;
  report.plot = plot;

  const bool extremes = !redraw && options.AutoRange && options.DataArrived;
  const LivePass& live = strip_.Draw(tables, options, plot, h, quantity, extremes, layer_);
  lastFull_ = live.full;
  lastColumns_ = live.columnsDrawn;
  // The labels count the readings across the plot: the row length.
  options.GraphXSpan = tables.TrendRowLengthNow();

  if (extremes) {
    // The labels of this pass show the new range; its curves used the old one.
    const float lo = live.any ? live.lo : options.GraphYMin;
    const float hi = live.any ? live.hi : options.GraphYMax;
    options.GraphYMin = lo - options.RangeBoundary;
    options.GraphYMax = hi + options.RangeBoundary;
    report.rangeShown = true;
    report.yMinText = FixedText(options.GraphYMin, kMultiRangeDecimals).ToQString();
    report.yMaxText = FixedText(options.GraphYMax, kMultiRangeDecimals).ToQString();
  }

  // The layout with the legend of the layers drawn last; the axes' time
  // labels need it before the layers are known to be current.
  report.layout = LiveLayout(w, h, plot, tables, options, quantity, std::vector<LegendHit>(hits_));
  const std::vector<QString> xTexts = TimeAxisTexts(tables, report.layout, options);
  const DisplayOptions shown = WithShownRange(options);
  const QString unit = quantity.Unit();
  const bool sameLayers = layersValid_ && layers_.size == size && layers_.plot == plot &&
                          layers_.ymin == shown.GraphYMin && layers_.ymax == shown.GraphYMax &&
                          layers_.decimals == YLabelDecimals(shown) &&
                          layers_.xSpan == shown.GraphXSpan && layers_.unit == unit &&
                          SameEntries(layers_.legend, live.legend) && layers_.xTexts == xTexts;
  if (!sameLayers) {
    DrawLayers(size, plot, shown, unit, live.legend, xTexts);
    report.layout.legend = hits_;
  }
  const bool whole = !sameLayers || joinsDrawn_ || image_.size() != size || !live.joins.empty();
  if (!sameLayers || joinsDrawn_ || image_.size() != size) {
    image_ = axes_.copy();
    joinsDrawn_ = false;
  }
  layer_.Compose(image_, ground_, axes_, plot.left, kGraphMargin, topPixels_);
  // Composing writes the curves' region only (the axes over it included),
  // and of it only the rows that hold a curve now or held one before.
  if (whole) {
    changed_ = QRect(QPoint(0, 0), size);
  } else {
    changedRows_.clear();
    for (const StripLayer::RowRun& run : layer_.WrittenRows())
      changedRows_.emplace_back(plot.left, kGraphMargin + run.first, layer_.Columns(),
                                run.last - run.first + 1);
    changed_.setRects(changedRows_.data(), static_cast<int>(changedRows_.size()));
  }
  if (!live.joins.empty()) {
    QPainter painter(&image_);
    PreparePainter(painter);
    for (size_t k = 0; k < live.joins.size(); ++k) {
      painter.setPen(ThinPen(CurveColours()[live.joinColours[k]]));
      painter.drawLine(live.joins[k]);
    }
    joinsDrawn_ = true;
  }
  return true;
}

void GraphPicture::DrawLayers(QSize size, const PlotArea& plot, const DisplayOptions& shown,
                              const QString& unit, const std::vector<LegendEntry>& legend,
                              const std::vector<QString>& xTexts) {
  const int w = size.width();
  const int h = size.height();
  ground_ = QImage(size, kPictureFormat);
  ground_.fill(Qt::white);
  {
    QPainter painter(&ground_);
    PreparePainter(painter);
    DrawGrid(painter, h, plot, shown.GraphXSpan, xTexts);
  }
  axes_ = ground_.copy();
  hits_.clear();
  {
    QPainter painter(&axes_);
    PreparePainter(painter);
    DrawLegendBlock(painter, w, h, legend, false, &hits_);
    DrawAxes(painter, w, h, plot, shown, unit, xTexts);
  }
  // What the axes and the legend draw inside the curves' region lies above
  // the curves.
  topPixels_.clear();
  const int stride = static_cast<int>(axes_.bytesPerLine() / 4);
  const auto* over = reinterpret_cast<const uint32_t*>(axes_.constBits());
  const auto* under = reinterpret_cast<const uint32_t*>(ground_.constBits());
  for (int y = kGraphMargin; y <= AxisY(h); ++y) {
    for (int x = plot.left; x < plot.Right(); ++x) {
      const int at = y * stride + x;
      if (over[at] != under[at]) topPixels_.push_back(at);
    }
  }
  layersValid_ = true;
  layers_.size = size;
  layers_.plot = plot;
  layers_.ymin = shown.GraphYMin;
  layers_.ymax = shown.GraphYMax;
  layers_.decimals = YLabelDecimals(shown);
  layers_.xSpan = shown.GraphXSpan;
  layers_.unit = unit;
  layers_.legend = legend;
  layers_.xTexts = xTexts;
}

GraphPassReport RenderGraph(QImage& image, Tables& tables, DisplayOptions& options,
                            CurveDrawing drawing) {
  if (drawing == CurveDrawing::kEverySegment)
    return RenderWholeGraph(image, tables, options, drawing);
  GraphPicture picture;
  GraphPassReport report = picture.Pass(tables, options, image.size());
  if (report.drawn) image = picture.Image();
  return report;
}

}  // namespace fbg::ui
