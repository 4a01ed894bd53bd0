#pragma once
// Where the last pass put things, in the terms a pointer over the picture
// needs: the plot, the sample and value at each pixel, the legend's lines.
// Filled by the pass that drew the picture; read by the cursor read-out and
// the legend clicks until the next pass.
//
// Threads: window thread only.

#include <QRect>
#include <vector>

#include "ui/graph/curve_quantity.h"
#include "ui/graph/graph_geometry.h"

namespace fbg::ui {

// One legend line that a click toggles.
struct LegendHit {
  QRect rect;   // in the graph area's pixels
  int channel;  // 0-based
  int sensor;   // 0-based
  int colour;   // index into CurveColours()
};

struct GraphLayout {
  bool drawn = false;  // false before the first pass: nothing to point at
  int w = 0;
  int h = 0;
  PlotArea plot;
  CurveQuantity quantity;  // what the pass plotted (wavelengths, physical values, spectra)
  bool single = false;     // one chosen sensor
  // Sample at the Y axis and at the plot's right end: x of sample s is
  // plot.left + plot.width * (s - xFirst) / (xLast - xFirst). absoluteX:
  // s numbers a wavelength row's samples by the frame they came from
  // (logical index + NewestFrame - TrendLast, the same for every row; a row
  // without frames counts its appends, ReadAbsoluteRow); otherwise s is the
  // row's logical index (TrendRowView::At), as in the live view and for
  // spectra.
  double xFirst = 0.0;
  double xLast = 0.0;
  bool absoluteX = false;
  // Values at the bottom (AxisY(h)) and the top (kGraphMargin) of the plot.
  float yMin = 0.0f;
  float yMax = 0.0f;
  std::vector<LegendHit> legend;
};

}  // namespace fbg::ui
