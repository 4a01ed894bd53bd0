#include "ui/graph/graph_axes.h"

#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_style.h"
#include "ui/view_state/number_text.h"

namespace fbg::ui {
namespace {

constexpr int kRangeLabelDecimals = 2;
const QColor kLabelColour(0, 0, 0);

void DrawLabel(QPainter& p, int x, int top, const NumberText& text) {
  p.setPen(kLabelColour);
  DrawTextAt(p, x, top, text.ToQString());
}

}  // namespace

void DrawAxes(QPainter& p, int w, int h, const DisplayOptions& o) {
  p.save();
  const QPen grey = ThinPen(kAxisColour);
  p.setFont(GraphFont());
  const int m = kGraphMargin;
  const int axisY = AxisY(h);

  p.setPen(grey);
  p.drawLine(m, m, m, axisY);
  p.drawLine(m, axisY, w - m, axisY);

  for (int j = 0; j < kXTickCount; ++j) {
    const int x = XTickPosition(j, w);
    if (j % kXMajorTickEvery == 0) {
      p.setPen(grey);
      p.drawLine(x, axisY, x, axisY - kXMajorTickLength);
      DrawLabel(p, x, axisY + kXLabelGap, IntText(XTickLabelValue(o.GraphXSpan, j)));
    } else if (j % kXMinorTickEvery == 0) {
      p.setPen(grey);
      p.drawLine(x, axisY, x, axisY - kXMinorTickLength);
    }
  }
  DrawLabel(p, w - 2 * m, axisY + kXLabelGap, IntText(o.GraphXSpan));

  for (int j = 0; j <= kYTickCount; ++j) {
    const int y = YTickPosition(j, h);
    if (j % kYLabelEvery == 0) {
      DrawLabel(p, 0, y - kYLabelRise,
                FixedText(YTickLabelValue(o.GraphYMin, o.GraphYMax, j), kRangeLabelDecimals));
      p.setPen(grey);
      p.drawLine(m + kYMajorTickInside, y, m - kYMajorTickOutside, y);
    } else {
      p.setPen(grey);
      p.drawLine(m, y, m - kYMinorTickLength, y);
    }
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
