#pragma once
// The legend of the multi-sensor graph: one line per drawn curve, in its
// colour, in columns right of the plot (the plot leaves them their margin)
// that end above the X axis.
// When more curves are drawn than the columns hold, the last line says how
// many are left out ("+N").
//
// Threads: window thread.

#include <QPainter>
#include <QRect>
#include <vector>

#include "ui/graph/graph_layout.h"

namespace fbg::ui {

struct LegendEntry {
  int colour;   // index into CurveColours()
  int channel;  // 0-based
  int sensor;   // 0-based
  // Switched off from its legend line: the line stays, greyed and struck
  // out, so that a second click brings the curve back.
  bool hidden = false;
};

// How the entries are laid out: lines per column, columns, width of a column.
struct LegendLayout {
  int rows = 0;
  int columns = 0;
  int columnWidth = 0;
  int shown = 0;    // entries with a line of their own
  int leftOut = 0;  // entries counted in the "+N" line
  // Line k (0 <= k < shown, or k == shown for "+N") of an area w x h.
  QRect Line(int k, int w) const;
  // Pixels from the area's right edge to the plot's right end that the
  // columns need: 0 without a legend.
  int Margin() const;
};

// The layout for `count` entries over an area of w x h pixels whose lines
// are lineWidth pixels wide at most. The columns take at most a quarter of
// the width (one column at least). Pure: tested without a display.
LegendLayout LayOutLegend(int count, int w, int h, int lineWidth);

// The widest line of a legend, in the graph's font.
int LegendLineWidth(const QFontMetrics& fm, bool spectrum);

// Draws the legend of the entries (spectrum: "CH:n" lines, else "CH:n S:m")
// over a white ground, so that no curve runs through its text. hits, when
// given, receives the rectangle of every line drawn for an entry.
void DrawLegendBlock(QPainter& painter, int w, int h, const std::vector<LegendEntry>& entries,
                     bool spectrum, std::vector<LegendHit>* hits = nullptr);

}  // namespace fbg::ui
