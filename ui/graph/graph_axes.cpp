#include "ui/graph/graph_axes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_style.h"
#include "ui/graph/graph_zoom.h"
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

QString XLabelText(int xSpan, int j) { return IntText(XTickLabelValue(xSpan, j)).ToQString(); }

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
  const int top = AxisY(h) + kXLabelGap;
  const QRect span = TextRect(fm, plot.Right() - kGraphMargin, top, IntText(xSpan).ToQString());
  std::vector<QRect> rects;
  QRect previous;
  for (int j = 0; j < kXTickCount; j += kXMajorTickEvery) {
    // The 306 ticks may overrun the axis; a label there would name a sample
    // beyond the span, under the legend.
    if (XTickPosition(j, plot) > plot.Right()) break;
    const QRect r = TextRect(fm, XTickPosition(j, plot), top, XLabelText(xSpan, j));
    const QRect room = r.adjusted(-kXLabelSpacing, 0, kXLabelSpacing, 0);
    if (room.intersects(span) || (!previous.isNull() && room.intersects(previous))) continue;
    if (r.right() >= w) continue;
    rects.push_back(r);
    previous = r;
  }
  rects.push_back(span);
  return rects;
}

std::vector<QRect> XTextLabelRects(const QFontMetrics& fm, int w, int h, const PlotArea& plot,
                                   const std::vector<QString>& xTexts) {
  const int top = AxisY(h) + kXLabelGap;
  std::vector<QRect> rects(xTexts.size());
  QRect previous;
  for (size_t k = 0; k < xTexts.size(); ++k) {
    const int x = XTickPosition(static_cast<int>(k) * kXMajorTickEvery, plot);
    if (x > plot.Right()) break;
    if (xTexts[k].isEmpty()) continue;
    const QRect r = TextRect(fm, x, top, xTexts[k]);
    if (r.right() >= w) continue;
    if (!previous.isNull() && r.adjusted(-kXLabelSpacing, 0, 0, 0).intersects(previous)) continue;
    rects[k] = r;
    previous = r;
  }
  return rects;
}

namespace {
void DrawXTextLabels(QPainter& p, const QFontMetrics& fm, int w, int h, const PlotArea& plot,
                     const std::vector<QString>& xTexts) {
  const std::vector<QRect> rects = XTextLabelRects(fm, w, h, plot, xTexts);
  for (size_t k = 0; k < rects.size(); ++k) {
    if (!rects[k].isNull()) DrawTextAt(p, rects[k].left(), rects[k].top(), xTexts[k]);
  }
}
}  // namespace

std::vector<QString> YLabelTexts(float ymin, float ymax, const QString& yUnit, int decimals) {
  std::vector<QString> texts;
  for (int j = 0; j <= kYTickCount; j += kYLabelEvery) {
    QString text = FixedText(YTickLabelValue(ymin, ymax, j), decimals).ToQString();
    if (j == kYTickCount && !yUnit.isEmpty()) text += QLatin1Char(' ') + yUnit;
    texts.push_back(text);
  }
  return texts;
}

int YLabelMargin(const QFontMetrics& fm, float ymin, float ymax, const QString& yUnit,
                 int decimals) {
  int widest = 0;
  for (const QString& text : YLabelTexts(ymin, ymax, yUnit, decimals)) {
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

void DrawGrid(QPainter& p, int h, const PlotArea& plot) {
  p.save();
  p.setPen(ThinPen(kGridColour));
  const int m = kGraphMargin;
  const int axisY = AxisY(h);
  for (int j = kXMajorTickEvery; j < kXTickCount; j += kXMajorTickEvery) {
    const int x = XTickPosition(j, plot);
    if (x >= plot.Right()) break;
    p.drawLine(x, m, x, axisY - 1);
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

  for (int j = 0; j < kXTickCount && !o.View.zoomed; ++j) {
    const int x = XTickPosition(j, plot);
    if (j % kXMajorTickEvery == 0) {
      p.drawLine(x, axisY, x, axisY - kXMajorTickLength);
    } else if (j % kXMinorTickEvery == 0) {
      p.drawLine(x, axisY, x, axisY - kXMinorTickLength);
    }
  }
  p.setPen(kLabelColour);
  if (o.View.zoomed) {
    DrawZoomedXTicks(p, w, h, plot, o.View, xTexts);
  } else if (!xTexts.empty()) {
    DrawXTextLabels(p, fm, w, h, plot, xTexts);
  } else {
    const std::vector<QRect> xLabels = XLabelRects(fm, w, h, plot, o.GraphXSpan);
    for (size_t k = 0; k + 1 < xLabels.size(); ++k) {
      const QRect& r = xLabels[k];
      const int j = (r.left() - left) / std::max(1, XTickStep(plot));
      DrawTextAt(p, r.left(), r.top(), XLabelText(o.GraphXSpan, j));
    }
    DrawTextAt(p, xLabels.back().left(), xLabels.back().top(), IntText(o.GraphXSpan).ToQString());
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
  std::vector<XLabel> labels;
  const XTicks ticks = ZoomedTicksOf(plot, view);
  const int top = AxisY(h) + kXLabelGap;
  QRect previous;
  for (int k = 0; k < ticks.count; ++k) {
    const int64_t sample = ticks.first + k * ticks.step;
    const int x = ZoomedTickX(plot, view, static_cast<double>(sample));
    if (x < plot.left || x > plot.Right()) continue;
    QString text;
    if (xTexts.empty()) {
      text = IntText(sample).ToQString();
    } else if (static_cast<size_t>(k) < xTexts.size()) {
      text = xTexts[static_cast<size_t>(k)];
    }
    if (text.isEmpty()) continue;
    const QRect r = TextRect(fm, x, top, text);
    if (r.right() >= w) break;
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
