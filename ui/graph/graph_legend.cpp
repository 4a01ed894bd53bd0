#include "ui/graph/graph_legend.h"

#include <algorithm>

#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_style.h"

namespace fbg::ui {

namespace {

// The legend takes at most this share of the area's width, so the plot
// keeps the most of it.
constexpr int kLegendWidthShare = 4;  // a quarter
// Free pixels left of every column (the first one's keep clear of the X
// axis's arrow tip) and right of the last.
constexpr int kLegendColumnGap = 6;
constexpr int kLegendRightPad = 4;
const QColor kMoreColour(0, 0, 0);
const QColor kHiddenColour(160, 160, 160);

QString LegendText(const LegendEntry& e, bool spectrum) {
  // Channel and sensor are 1-based on screen.
  return spectrum ? QStringLiteral("CH:%1").arg(e.channel + 1)
                  : QStringLiteral("CH:%1 S:%2").arg(e.channel + 1).arg(e.sensor + 1);
}

// A hidden curve's line: grey, struck through.
void DrawHiddenLine(QPainter& p, const QRect& r, const QString& text) {
  p.setPen(kHiddenColour);
  DrawTextAt(p, r.left(), r.top(), text);
  const int y = r.top() + p.fontMetrics().ascent() - p.fontMetrics().xHeight() / 2;
  p.drawLine(r.left(), y, r.left() + p.fontMetrics().horizontalAdvance(text) - 1, y);
}

}  // namespace

QRect LegendLayout::Line(int k, int w) const {
  const int column = rows > 0 ? k / rows : 0;
  const int row = rows > 0 ? k % rows : 0;
  const int x = w - Margin() + kLegendColumnGap + column * columnWidth;
  return QRect(x, kLegendTop + row * kLegendLineStep, columnWidth - kLegendColumnGap,
               kLegendLineStep);
}

int LegendLayout::Margin() const {
  return columns > 0 ? columns * columnWidth + kLegendColumnGap + kLegendRightPad : 0;
}

int LegendLineWidth(const QFontMetrics& fm, bool spectrum) {
  return fm.horizontalAdvance(spectrum ? QStringLiteral("CH:32") : QStringLiteral("CH:32 S:30"));
}

LegendLayout LayOutLegend(int count, int w, int h, int lineWidth) {
  LegendLayout l;
  if (count <= 0) return l;
  // Lines end above the X axis and its ticks (which may overrun the axis's
  // end), so they never cover them or the labels.
  l.rows = std::max(1, (AxisY(h) - kXMajorTickLength - kLegendTop) / kLegendLineStep);
  l.columnWidth = lineWidth + kLegendColumnGap;
  const int room = w / kLegendWidthShare - kLegendColumnGap - kLegendRightPad;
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
                     bool spectrum, std::vector<LegendHit>* hits) {
  if (entries.empty()) return;
  p.save();
  p.setFont(GraphFont());
  const QFontMetrics fm = p.fontMetrics();
  const int lineWidth = LegendLineWidth(fm, spectrum);
  const LegendLayout l = LayOutLegend(static_cast<int>(entries.size()), w, h, lineWidth);
  const int lines = l.shown + (l.leftOut > 0 ? 1 : 0);
  QRect ground;
  for (int k = 0; k < lines; ++k) ground |= l.Line(k, w);
  p.fillRect(ground.adjusted(-2, 0, 2, 0), Qt::white);
  for (int k = 0; k < l.shown; ++k) {
    const QRect r = l.Line(k, w);
    const LegendEntry& e = entries[static_cast<size_t>(k)];
    if (e.hidden) {
      DrawHiddenLine(p, r, LegendText(e, spectrum));
    } else {
      p.setPen(CurveColours()[e.colour]);
      DrawTextAt(p, r.left(), r.top(), LegendText(e, spectrum));
    }
    if (hits != nullptr) hits->push_back(LegendHit{r, e.channel, e.sensor, e.colour});
  }
  if (l.leftOut > 0) {
    const QRect r = l.Line(l.shown, w);
    p.setPen(kMoreColour);
    DrawTextAt(p, r.left(), r.top(), QStringLiteral("+%1").arg(l.leftOut));
  }
  p.restore();
}

}  // namespace fbg::ui
