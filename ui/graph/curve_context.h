#pragma once
// What the whole-picture curve drawings (graph_curves, graph_zoom_curve)
// share: the pass's painter, image and plot, the tables and options, and the
// extremes automatic ranging gathers.
//
// Threads: window thread. The tables are read without a lock.

#include <QPainter>

#include "core/tables.h"
#include "ui/graph/curve_quantity.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/pixel_target.h"
#include "ui/view_state/display_options.h"

namespace fbg::ui {

class ZoomedCurveBuffers;  // graph_zoom_curve.h
struct WholeCurveBuffers;  // whole_curve_buffers.h

enum class CurveDrawing {
  // The samples of a plot column reduced to the rows of their first, lowest,
  // highest and last value (CurveColumns): the same pixels, far fewer steps.
  kPerColumn,
  // Every sample its own column entry of the same reducer and raster, drawn
  // whole (the reference the reduced drawing is checked against).
  kEverySegment,
};

// Lowest and highest value drawn in a pass, for automatic ranging. `fresh`:
// the next value replaces both (the first value of the pass). NaN values are
// ignored, so one undefined quantity cannot poison the range.
struct PassExtremes {
  float lo = 0.0f;
  float hi = 0.0f;
  bool fresh = true;

  void Take(float v) {
    if (v != v) return;
    if (fresh) {
      lo = hi = v;
      fresh = false;
      return;
    }
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
};

struct CurveContext {
  QPainter& painter;
  PixelTarget pixels;  // the painter's image, written directly (null: lines)
  PlotArea plot;       // the plot's columns within the image
  int h;
  const Tables& tables;
  DisplayOptions& options;
  CurveQuantity quantity;  // what the curves plot, read once for the pass
  CurveDrawing drawing;
  // What zoomed and whole-picture curves keep from curve to curve and pass
  // to pass, owned by whoever draws (the picture).
  ZoomedCurveBuffers& zoomed;
  WholeCurveBuffers& whole;
};

}  // namespace fbg::ui
