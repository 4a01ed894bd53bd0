#pragma once
// One curve of a zoomed view (DisplayOptions::View). Every sample is drawn,
// whatever the range; the curve is clipped to the plot, with the joins that
// enter and leave it from the samples just outside the view. The view's
// plot columns (ZoomedX) are reduced and drawn by the live strip's reducer
// and raster (curve_columns.h, column_raster.h), so a view of the frames the
// live picture shows, in the same columns, draws the same pixels.
//
// Threads: window thread. The tables are read without a lock.

#include <QRect>
#include <memory>

#include "ui/graph/curve_context.h"
#include "ui/graph/curve_quantity.h"
#include "ui/graph/sample_source.h"

namespace fbg::ui {

// A row of a zoomed view: its source's frames are the view's samples
// (absolute numbers for wavelength rows, from 0 for spectra), the same
// SampleSource the live strip reads; a recording serves one as well.
struct ZoomedRow {
  const SampleSource* source = nullptr;
  int channel = 0;  // for physical values
  int sensor = 0;
  CurveQuantity quantity;  // how the source's values become what is drawn
};

// What the zoomed curves keep from curve to curve and pass to pass (the
// columns' first samples of the view, the reducer's buffers, the lines for
// a painter), so that drawing does not allocate once they have grown. Owned by
// the picture that draws, reached through CurveContext::zoomed.
class ZoomedCurveBuffers {
 public:
  ZoomedCurveBuffers();
  ~ZoomedCurveBuffers();
  ZoomedCurveBuffers(const ZoomedCurveBuffers&) = delete;
  ZoomedCurveBuffers& operator=(const ZoomedCurveBuffers&) = delete;
  struct Parts;
  Parts& parts() { return *parts_; }

 private:
  std::unique_ptr<Parts> parts_;
};

// What a zoomed curve is drawn into: the parts of a pass's CurveContext it
// uses. A recording's pass has no tables (its quantities convert nothing).
struct ZoomedTarget {
  QPainter& painter;
  PixelTarget pixels;  // null: lines through the painter
  PlotArea plot;
  int h;
  const GraphViewport& view;
  CurveDrawing drawing;
  ZoomedCurveBuffers& zoomed;
  const Tables* tables;  // for converted quantities
};

// Draws the row in CurveColours()[colour]. Returns whether the row has any
// sample (a curve with samples takes its colour and its legend line, seen in
// the view or not, so that colours stay put while the view moves).
bool DrawZoomedCurve(const CurveContext& ctx, int colour, const ZoomedRow& row);
bool DrawZoomedCurve(const ZoomedTarget& target, int colour, const ZoomedRow& row);

// The rectangle a zoomed view's curves are clipped to: the plot, axes
// included, within a picture of w x h pixels (empty for a tiny area).
QRect ZoomedClip(const PlotArea& plot, int w, int h);

}  // namespace fbg::ui
