#include "ui/graph/graph_axes.h"

#include <vector>

#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_style.h"
#include "ui/view_state/number_text.h"

namespace fbg::ui {
namespace {

constexpr int kRangeLabelDecimals = 2;
// Free pixels kept between two X labels.
constexpr int kXLabelSpacing = 6;
const QColor kLabelColour(0, 0, 0);

QRect TextRect(const QFontMetrics& fm, int x, int top, const QString& text) {
  return QRect(x, top, fm.horizontalAdvance(text), fm.height());
}

QString XLabelText(int xSpan, int j) { return IntText(XTickLabelValue(xSpan, j)).ToQString(); }

}  // namespace

std::vector<QRect> XLabelRects(const QFontMetrics& fm, int w, int h, int xSpan) {
  const int m = kGraphMargin;
  const int top = AxisY(h) + kXLabelGap;
  const QRect span = TextRect(fm, w - 2 * m, top, IntText(xSpan).ToQString());
  std::vector<QRect> rects;
  QRect previous;
  for (int j = 0; j < kXTickCount; j += kXMajorTickEvery) {
    const QRect r = TextRect(fm, XTickPosition(j, w), top, XLabelText(xSpan, j));
    const QRect room = r.adjusted(-kXLabelSpacing, 0, kXLabelSpacing, 0);
    if (room.intersects(span) || (!previous.isNull() && room.intersects(previous))) continue;
    if (r.right() >= w) continue;
    rects.push_back(r);
    previous = r;
  }
  rects.push_back(span);
  return rects;
}

void DrawGrid(QPainter& p, int w, int h) {
  p.save();
  p.setPen(ThinPen(kGridColour));
  const int m = kGraphMargin;
  const int axisY = AxisY(h);
  for (int j = kXMajorTickEvery; j < kXTickCount; j += kXMajorTickEvery) {
    const int x = XTickPosition(j, w);
    if (x >= w - m) break;
    p.drawLine(x, m, x, axisY - 1);
  }
  for (int j = kYLabelEvery; j <= kYTickCount; j += kYLabelEvery) {
    const int y = YTickPosition(j, h);
    p.drawLine(m + 1, y, w - m, y);
  }
  p.restore();
}

void DrawAxes(QPainter& p, int w, int h, const DisplayOptions& o, const QString& yUnit) {
  p.save();
  const QPen grey = ThinPen(kAxisColour);
  p.setFont(GraphFont());
  const QFontMetrics fm = p.fontMetrics();
  const int m = kGraphMargin;
  const int axisY = AxisY(h);

  p.setPen(grey);
  p.drawLine(m, m, m, axisY);
  p.drawLine(m, axisY, w - m, axisY);

  for (int j = 0; j < kXTickCount; ++j) {
    const int x = XTickPosition(j, w);
    if (j % kXMajorTickEvery == 0) {
      p.drawLine(x, axisY, x, axisY - kXMajorTickLength);
    } else if (j % kXMinorTickEvery == 0) {
      p.drawLine(x, axisY, x, axisY - kXMinorTickLength);
    }
  }
  p.setPen(kLabelColour);
  const std::vector<QRect> xLabels = XLabelRects(fm, w, h, o.GraphXSpan);
  for (size_t k = 0; k + 1 < xLabels.size(); ++k) {
    const QRect& r = xLabels[k];
    const int j = (r.left() - m) / std::max(1, XTickStep(w));
    DrawTextAt(p, r.left(), r.top(), XLabelText(o.GraphXSpan, j));
  }
  DrawTextAt(p, xLabels.back().left(), xLabels.back().top(), IntText(o.GraphXSpan).ToQString());

  for (int j = 0; j <= kYTickCount; ++j) {
    const int y = YTickPosition(j, h);
    p.setPen(grey);
    if (j % kYLabelEvery == 0) {
      p.drawLine(m + kYMajorTickInside, y, m - kYMajorTickOutside, y);
    } else {
      p.drawLine(m, y, m - kYMinorTickLength, y);
    }
  }
  // Labels after every line, each on white: the axis and the curves pass
  // behind them.
  for (int j = 0; j <= kYTickCount; j += kYLabelEvery) {
    const int top = YTickPosition(j, h) - kYLabelRise;
    QString text =
        FixedText(YTickLabelValue(o.GraphYMin, o.GraphYMax, j), kRangeLabelDecimals).ToQString();
    if (j == kYTickCount && !yUnit.isEmpty()) text += QLatin1Char(' ') + yUnit;
    p.fillRect(TextRect(fm, 0, top, text), Qt::white);
    p.setPen(kLabelColour);
    DrawTextAt(p, 0, top, text);
  }

  p.setPen(grey);
  const QPoint xArrow[] = {{w - m - kArrowLength, axisY - kArrowHalfWidth},
                           {w - m, axisY},
                           {w - m - kArrowLength, axisY + kArrowHalfWidth}};
  p.drawPolyline(xArrow, 3);
  const QPoint yArrow[] = {{m - kArrowHalfWidth, m + kArrowLength},
                           {m, m},
                           {m + kArrowHalfWidth, m + kArrowLength}};
  p.drawPolyline(yArrow, 3);
  p.restore();
}

}  // namespace fbg::ui
