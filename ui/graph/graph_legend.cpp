#include "ui/graph/graph_legend.h"

#include <algorithm>

#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_style.h"

namespace fbg::ui {

namespace {

// The legend takes at most this share of the plot's width, so the curves
// stay visible beside it.
constexpr int kLegendWidthShare = 4;  // a quarter
constexpr int kLegendColumnGap = 6;
const QColor kMoreColour(0, 0, 0);

QString LegendText(const LegendEntry& e, bool spectrum) {
  // Channel and sensor are 1-based on screen.
  return spectrum ? QStringLiteral("CH:%1").arg(e.channel + 1)
                  : QStringLiteral("CH:%1 S:%2").arg(e.channel + 1).arg(e.sensor + 1);
}

}  // namespace

QRect LegendLayout::Line(int k, int w) const {
  const int column = rows > 0 ? k / rows : 0;
  const int row = rows > 0 ? k % rows : 0;
  // The last column keeps the legend's usual place; earlier ones go left.
  const int x = w - kLegendFromRight - (columns - 1 - column) * columnWidth;
  return QRect(x, kLegendTop + row * kLegendLineStep, columnWidth - kLegendColumnGap,
               kLegendLineStep);
}

LegendLayout LayOutLegend(int count, int w, int h, int lineWidth) {
  LegendLayout l;
  if (count <= 0) return l;
  // Lines end above the X axis, so they never cover its labels.
  l.rows = std::max(1, (AxisY(h) - kLegendTop) / kLegendLineStep);
  l.columnWidth = lineWidth + kLegendColumnGap;
  const int room = PlotWidth(w) / kLegendWidthShare + kLegendFromRight;
  const int maxColumns = std::max(1, room / l.columnWidth);
  const int needed = (count + l.rows - 1) / l.rows;
  l.columns = std::min(needed, maxColumns);
  const int capacity = l.rows * l.columns;
  if (count <= capacity) {
    l.shown = count;
  } else {
    l.shown = capacity - 1;
    l.leftOut = count - l.shown;
  }
  return l;
}

void DrawLegendBlock(QPainter& p, int w, int h, const std::vector<LegendEntry>& entries,
                     bool spectrum) {
  if (entries.empty()) return;
  p.save();
  p.setFont(GraphFont());
  const QFontMetrics fm = p.fontMetrics();
  const int lineWidth =
      fm.horizontalAdvance(spectrum ? QStringLiteral("CH:32") : QStringLiteral("CH:32 S:30"));
  const LegendLayout l = LayOutLegend(static_cast<int>(entries.size()), w, h, lineWidth);
  const int lines = l.shown + (l.leftOut > 0 ? 1 : 0);
  QRect ground;
  for (int k = 0; k < lines; ++k) ground |= l.Line(k, w);
  p.fillRect(ground.adjusted(-2, 0, 2, 0), Qt::white);
  for (int k = 0; k < l.shown; ++k) {
    const QRect r = l.Line(k, w);
    p.setPen(CurveColours()[entries[static_cast<size_t>(k)].colour]);
    DrawTextAt(p, r.left(), r.top(), LegendText(entries[static_cast<size_t>(k)], spectrum));
  }
  if (l.leftOut > 0) {
    const QRect r = l.Line(l.shown, w);
    p.setPen(kMoreColour);
    DrawTextAt(p, r.left(), r.top(), QStringLiteral("+%1").arg(l.leftOut));
  }
  p.restore();
}

}  // namespace fbg::ui
