#pragma once
// What the curves of whole pictures (wavelength_curve, graph_curves,
// graph_render: single sensor, spectra, exports, the every-segment
// reference) keep from curve to curve and pass to pass: per sensor slot the
// kept column summaries and pixel rows, the tables of x per sample and of
// each column's first sample, and the buffers a curve is gathered in, so
// that a pass does not allocate once they have grown. Owned by the picture
// that draws (GraphPicture), reached through CurveContext::whole.
//
// Threads: the owner's.

#include <QLine>
#include <optional>
#include <vector>

#include "core/limits.h"
#include "ui/graph/column_summary.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_legend.h"
#include "ui/graph/row_pixels.h"
#include "ui/graph/segment_raster.h"

namespace fbg::ui {

struct WholeCurveBuffers {
  // Kept per sensor slot.
  std::vector<RowSummaries> summaries = std::vector<RowSummaries>(kSensorSlotCount);
  std::vector<RowPixels> pixels = std::vector<RowPixels>(kSensorSlotCount);

  // x of every sample index for D samples over the plot.
  std::vector<int> sampleXs;
  int sampleXsForD = -1;
  PlotArea sampleXsForPlot{-1, -1};
  // First sample of every plot column for D samples over a plot this wide.
  std::vector<int> columnStarts;
  int columnStartsForD = -1;
  int columnStartsForW = -1;
  // The short-segment table for the images' stride.
  std::optional<ShortSegments> steps;

  std::vector<QLine> segments;  // for the painter
  std::vector<float> values;    // gathered values; per column first, lowest, highest, last
  std::vector<int> columns;     // plot column of each reduced column
  std::vector<uint8_t> moves;   // the column holds the curve's sample 0
  std::vector<float> converted;
  std::vector<ColumnSummary> fresh;
  std::vector<int> ys;
  std::vector<int> kept;
  std::vector<float> copy;  // a row's samples copied out (summaries, pixel rows)
  std::vector<int> mapped;  // their rows
  std::vector<LegendEntry> legend;

  // Drops the kept summaries and pixel rows: the next pass reduces and maps
  // every row in full.
  void Forget() {
    summaries = std::vector<RowSummaries>(kSensorSlotCount);
    pixels = std::vector<RowPixels>(kSensorSlotCount);
  }
};

}  // namespace fbg::ui
