#include "ui/graph/graph_axes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_style.h"
#include "ui/graph/graph_zoom.h"
#include "ui/graph/nice_ticks.h"
#include "ui/view_state/number_text.h"

namespace fbg::ui {
namespace {

// Free pixels kept between two X labels.
constexpr int kXLabelSpacing = 6;
// Free pixels between a Y label's end and the tick that crosses the axis.
constexpr int kYLabelGap = 3;
const QColor kLabelColour(0, 0, 0);

QRect TextRect(const QFontMetrics& fm, int x, int top, const QString& text) {
  return QRect(x, top, fm.horizontalAdvance(text), fm.height());
}

// The live axis offers one labelled tick per this many pixels at most.
constexpr int kXLabelPixels = 64;

// A labelled tick of the live axis: the sample count it stands for and where.
struct LiveTick {
  int64_t value;
  int x;
};

// The labelled ticks of the live axis: round counts from 0 to xSpan, spread
// over the plot as its samples are (xSpan at the arrow's tip), so that none
// lies past the arrow. Without a span, only 0 on the Y axis.
std::vector<LiveTick> LiveXTicks(const PlotArea& plot, int xSpan) {
  std::vector<LiveTick> ticks;
  if (xSpan <= 0 || plot.width <= 0) {
    ticks.push_back(LiveTick{0, plot.left});
    return ticks;
  }
  const int64_t step = NiceStep(xSpan, std::max(1, plot.width / kXLabelPixels));
  for (int64_t v = 0; v <= xSpan; v += step)
    ticks.push_back(LiveTick{v, SampleToX(v, xSpan, plot)});
  return ticks;
}

// The step between labelled live ticks (1 for fewer than two ticks).
int64_t LiveXStep(const std::vector<LiveTick>& ticks) {
  return ticks.size() > 1 ? ticks[1].value - ticks[0].value : 1;
}

}  // namespace

std::vector<XLabel> XLabels(const QFontMetrics& fm, int h, const PlotArea& plot, int xSpan) {
  const int top = AxisY(h) + kXLabelGap;
  const QString spanText = IntText(xSpan).ToQString();
  // At the axis's end, but ending at the arrow's tip at the latest.
  const int spanWidth = fm.horizontalAdvance(spanText);
  const QRect span = TextRect(
      fm, std::min(plot.Right() - kGraphMargin, plot.Right() + 1 - spanWidth), top, spanText);
  std::vector<XLabel> labels;
  QRect previous;
  for (const LiveTick& tick : LiveXTicks(plot, xSpan)) {
    const QString text = IntText(tick.value).ToQString();
    const QRect r = TextRect(fm, tick.x, top, text);
    const QRect room = r.adjusted(-kXLabelSpacing, 0, kXLabelSpacing, 0);
    if (room.intersects(span) || (!previous.isNull() && room.intersects(previous))) continue;
    // Nothing beyond the arrow's tip, where the legend begins.
    if (r.right() > plot.Right()) continue;
    labels.push_back(XLabel{r, text});
    previous = r;
  }
  labels.push_back(XLabel{span, spanText});
  return labels;
}

namespace {

// The time labels (one text per plot column from the Y axis on, empty where
// none): their rectangles and texts, overlapping ones and ones running past
// the arrow's tip left out.
std::vector<XLabel> ColumnTextLabels(const QFontMetrics& fm, int h, const PlotArea& plot,
                                     const std::vector<QString>& xTexts) {
  const int top = AxisY(h) + kXLabelGap;
  std::vector<XLabel> labels;
  QRect previous;
  for (size_t k = 0; k < xTexts.size(); ++k) {
    const int x = plot.left + static_cast<int>(k);
    if (x > plot.Right()) break;
    if (xTexts[k].isEmpty()) continue;
    const QRect r = TextRect(fm, x, top, xTexts[k]);
    if (r.right() > plot.Right()) continue;
    if (!previous.isNull() && r.adjusted(-kXLabelSpacing, 0, 0, 0).intersects(previous)) continue;
    labels.push_back(XLabel{r, xTexts[k]});
    previous = r;
  }
  return labels;
}

// Major ticks at the columns that carry a time text.
void DrawColumnTextTicks(QPainter& p, int h, const PlotArea& plot,
                         const std::vector<QString>& xTexts) {
  const int axisY = AxisY(h);
  for (size_t k = 0; k < xTexts.size(); ++k) {
    const int x = plot.left + static_cast<int>(k);
    if (x > plot.Right()) break;
    if (!xTexts[k].isEmpty()) p.drawLine(x, axisY, x, axisY - kXMajorTickLength);
  }
}

XTicks ZoomedTicksOf(const PlotArea& plot, const GraphViewport& view) {
  return ZoomedViewTicks(plot, view);
}

int ZoomedTickX(const PlotArea& plot, const GraphViewport& view, double sample) {
  return ZoomedX{plot, view.xFirst, view.xLast - view.xFirst}.X(
      static_cast<int64_t>(std::llround(sample)));
}

void DrawZoomedXTicks(QPainter& p, int w, int h, const PlotArea& plot, const GraphViewport& view,
                      const std::vector<QString>& xTexts);

}  // namespace

std::vector<QRect> XLabelRects(const QFontMetrics& fm, int w, int h, const PlotArea& plot,
                               int xSpan) {
  (void)w;
  std::vector<QRect> rects;
  for (const XLabel& label : XLabels(fm, h, plot, xSpan)) rects.push_back(label.rect);
  return rects;
}

std::vector<QRect> XTextLabelRects(const QFontMetrics& fm, int w, int h, const PlotArea& plot,
                                   const std::vector<QString>& xTexts) {
  (void)w;
  std::vector<QRect> rects(xTexts.size());
  for (const XLabel& label : ColumnTextLabels(fm, h, plot, xTexts)) {
    rects[static_cast<size_t>(label.rect.left() - plot.left)] = label.rect;
  }
  return rects;
}

namespace {
// The Y labels with the decimals asked for; trimmed: without a fraction when
// none of them has one.
std::vector<QString> FormatYLabels(float ymin, float ymax, const QString& yUnit, int decimals,
                                   bool trimmed) {
  constexpr int kLabels = kYTickCount / kYLabelEvery + 1;
  NumberText numbers[kLabels];
  std::string_view views[kLabels];
  for (int k = 0; k < kLabels; ++k) {
    numbers[k] = FixedText(YTickLabelValue(ymin, ymax, k * kYLabelEvery), decimals);
    views[k] = numbers[k].View();
  }
  // "1550000.00" says no more than "1550000" when no label has a fraction.
  if (trimmed && EveryFractionZero(views)) {
    for (std::string_view& v : views) v = WithoutZeroFraction(v);
  }
  std::vector<QString> texts;
  for (int k = 0; k < kLabels; ++k) {
    QString text = QString::fromLatin1(views[k].data(), static_cast<qsizetype>(views[k].size()));
    if (k == kLabels - 1 && !yUnit.isEmpty()) text += QLatin1Char(' ') + yUnit;
    texts.push_back(text);
  }
  return texts;
}
}  // namespace

std::vector<QString> YLabelTexts(float ymin, float ymax, const QString& yUnit, int decimals) {
  return FormatYLabels(ymin, ymax, yUnit, decimals, true);
}

int YLabelMargin(const QFontMetrics& fm, float ymin, float ymax, const QString& yUnit,
                 int decimals) {
  int widest = 0;
  // Room for the labels with their decimals, trimmed or not: the plot stays
  // put while a changing range makes its labels whole and not.
  for (const QString& text : FormatYLabels(ymin, ymax, yUnit, decimals, false)) {
    widest = std::max(widest, fm.horizontalAdvance(text));
  }
  // One pixel more: a label's rectangle ends one left of the gap.
  return widest + kYLabelGap + kYMajorTickOutside + 1;
}

std::vector<QRect> YLabelRects(const QFontMetrics& fm, int h, const PlotArea& plot, float ymin,
                               float ymax, const QString& yUnit, int decimals) {
  const std::vector<QString> texts = YLabelTexts(ymin, ymax, yUnit, decimals);
  const int end = plot.left - kYMajorTickOutside - kYLabelGap;  // first pixel after a label
  auto place = [&](size_t k) {
    const int j = static_cast<int>(k) * kYLabelEvery;
    const int width = fm.horizontalAdvance(texts[k]);
    return TextRect(fm, end - width, YTickPosition(j, h) - kYLabelRise, texts[k]);
  };
  // The top label (it carries the unit) and the bottom one come first; on a
  // low area the ones between give way.
  const size_t last = texts.size() - 1;
  std::vector<QRect> rects(texts.size());
  rects[last] = place(last);
  QRect previous;
  for (size_t k = 0; k < last; ++k) {
    const QRect r = place(k);
    if (r.intersects(rects[last]) || (!previous.isNull() && r.intersects(previous))) continue;
    rects[k] = r;
    previous = r;
  }
  return rects;
}

void DrawGrid(QPainter& p, int h, const PlotArea& plot, int xSpan,
              const std::vector<QString>& xTexts) {
  p.save();
  p.setPen(ThinPen(kGridColour));
  const int m = kGraphMargin;
  const int axisY = AxisY(h);
  auto vertical = [&](int x) {
    if (x > plot.left && x < plot.Right()) p.drawLine(x, m, x, axisY - 1);
  };
  if (!xTexts.empty()) {
    // Under the time axis: at its round times.
    for (size_t k = 0; k < xTexts.size(); ++k) {
      if (!xTexts[k].isEmpty()) vertical(plot.left + static_cast<int>(k));
    }
  } else {
    // Without a span of its own (single-sensor mode) the grid keeps the
    // wavelength span's.
    for (const LiveTick& tick : LiveXTicks(plot, xSpan > 0 ? xSpan : kTrendRowCapacity))
      vertical(tick.x);
  }
  for (int j = kYLabelEvery; j <= kYTickCount; j += kYLabelEvery) {
    const int y = YTickPosition(j, h);
    p.drawLine(plot.left + 1, y, plot.Right(), y);
  }
  p.restore();
}

void DrawAxes(QPainter& p, int w, int h, const PlotArea& plot, const DisplayOptions& o,
              const QString& yUnit, const std::vector<QString>& xTexts) {
  p.save();
  const QPen grey = ThinPen(kAxisColour);
  p.setFont(GraphFont());
  const QFontMetrics fm = p.fontMetrics();
  const int m = kGraphMargin;
  const int left = plot.left;
  const int right = plot.Right();
  const int axisY = AxisY(h);

  p.setPen(grey);
  p.drawLine(left, m, left, axisY);
  p.drawLine(left, axisY, right, axisY);

  if (!xTexts.empty()) {
    // The time axis: ticks at its round times, live or zoomed.
    DrawColumnTextTicks(p, h, plot, xTexts);
    p.setPen(kLabelColour);
    for (const XLabel& label : ColumnTextLabels(fm, h, plot, xTexts)) {
      DrawTextAt(p, label.rect.left(), label.rect.top(), label.text);
    }
  } else if (o.View.zoomed) {
    p.setPen(kLabelColour);
    DrawZoomedXTicks(p, w, h, plot, o.View, xTexts);
  } else {
    // Major ticks at the labelled counts, minor ones halfway when the step
    // splits evenly.
    const std::vector<LiveTick> ticks = LiveXTicks(plot, o.GraphXSpan);
    const int64_t step = LiveXStep(ticks);
    for (const LiveTick& tick : ticks) {
      p.drawLine(tick.x, axisY, tick.x, axisY - kXMajorTickLength);
      const int64_t half = tick.value + step / 2;
      if (step % 2 == 0 && half <= o.GraphXSpan) {
        const int x = SampleToX(half, o.GraphXSpan, plot);
        p.drawLine(x, axisY, x, axisY - kXMinorTickLength);
      }
    }
    p.setPen(kLabelColour);
    for (const XLabel& label : XLabels(fm, h, plot, o.GraphXSpan)) {
      DrawTextAt(p, label.rect.left(), label.rect.top(), label.text);
    }
  }

  for (int j = 0; j <= kYTickCount; ++j) {
    const int y = YTickPosition(j, h);
    p.setPen(grey);
    if (j % kYLabelEvery == 0) {
      p.drawLine(left + kYMajorTickInside, y, left - kYMajorTickOutside, y);
    } else {
      p.drawLine(left, y, left - kYMinorTickLength, y);
    }
  }
  const int decimals = YLabelDecimals(o);
  const std::vector<QString> yTexts = YLabelTexts(o.GraphYMin, o.GraphYMax, yUnit, decimals);
  const std::vector<QRect> yLabels =
      YLabelRects(fm, h, plot, o.GraphYMin, o.GraphYMax, yUnit, decimals);
  p.setPen(kLabelColour);
  for (size_t k = 0; k < yLabels.size(); ++k) {
    if (!yLabels[k].isNull()) DrawTextAt(p, yLabels[k].left(), yLabels[k].top(), yTexts[k]);
  }

  p.setPen(grey);
  const QPoint xArrow[] = {{right - kArrowLength, axisY - kArrowHalfWidth},
                           {right, axisY},
                           {right - kArrowLength, axisY + kArrowHalfWidth}};
  p.drawPolyline(xArrow, 3);
  const QPoint yArrow[] = {{left - kArrowHalfWidth, m + kArrowLength},
                           {left, m},
                           {left + kArrowHalfWidth, m + kArrowLength}};
  p.drawPolyline(yArrow, 3);
  p.restore();
}

int YLabelDecimals(const DisplayOptions& shown) {
  return shown.View.zoomed ? ZoomedYDecimals(shown.GraphYMin, shown.GraphYMax)
                           : kRangeLabelDecimals;
}

std::vector<XLabel> ZoomedXLabels(const QFontMetrics& fm, int w, int h, const PlotArea& plot,
                                  const GraphViewport& view, const std::vector<QString>& xTexts) {
  (void)w;
  if (!xTexts.empty()) return ColumnTextLabels(fm, h, plot, xTexts);
  std::vector<XLabel> labels;
  const XTicks ticks = ZoomedTicksOf(plot, view);
  const int top = AxisY(h) + kXLabelGap;
  QRect previous;
  for (int k = 0; k < ticks.count; ++k) {
    const int64_t sample = ticks.first + k * ticks.step;
    const int x = ZoomedTickX(plot, view, static_cast<double>(sample));
    if (x < plot.left || x > plot.Right()) continue;
    const QString text = IntText(sample).ToQString();
    const QRect r = TextRect(fm, x, top, text);
    // Nothing beyond the arrow's tip, where the legend begins.
    if (r.right() > plot.Right()) break;
    if (!previous.isNull() && r.adjusted(-kXLabelSpacing, 0, 0, 0).intersects(previous)) continue;
    labels.push_back(XLabel{r, text});
    previous = r;
  }
  return labels;
}

void DrawZoomedGrid(QPainter& p, int h, const PlotArea& plot, const GraphViewport& view) {
  p.save();
  p.setPen(ThinPen(kGridColour));
  const XTicks ticks = ZoomedTicksOf(plot, view);
  for (int k = 0; k < ticks.count; ++k) {
    const int x = ZoomedTickX(plot, view, static_cast<double>(ticks.first + k * ticks.step));
    if (x > plot.left && x < plot.Right()) p.drawLine(x, kGraphMargin, x, AxisY(h) - 1);
  }
  for (int j = kYLabelEvery; j <= kYTickCount; j += kYLabelEvery) {
    const int y = YTickPosition(j, h);
    p.drawLine(plot.left + 1, y, plot.Right(), y);
  }
  p.restore();
}

namespace {

void DrawZoomedXTicks(QPainter& p, int w, int h, const PlotArea& plot, const GraphViewport& view,
                      const std::vector<QString>& xTexts) {
  const int axisY = AxisY(h);
  const XTicks ticks = ZoomedTicksOf(plot, view);
  p.save();
  p.setPen(ThinPen(kAxisColour));
  // Major ticks at the labelled samples, minor ones halfway when the step
  // splits evenly.
  for (int k = -1; k < ticks.count; ++k) {
    const double sample = static_cast<double>(ticks.first + k * ticks.step);
    const int x = ZoomedTickX(plot, view, sample);
    if (k >= 0 && x >= plot.left && x <= plot.Right())
      p.drawLine(x, axisY, x, axisY - kXMajorTickLength);
    if (ticks.step % 2 != 0) continue;
    const int half = ZoomedTickX(plot, view, sample + static_cast<double>(ticks.step / 2));
    if (half >= plot.left && half <= plot.Right())
      p.drawLine(half, axisY, half, axisY - kXMinorTickLength);
  }
  p.restore();
  const QFontMetrics fm(p.font());
  for (const XLabel& label : ZoomedXLabels(fm, w, h, plot, view, xTexts)) {
    DrawTextAt(p, label.rect.left(), label.rect.top(), label.text);
  }
}

}  // namespace

}  // namespace fbg::ui
