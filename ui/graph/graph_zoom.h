#pragma once
// The arithmetic of the operator's view into the graph: the sample and the
// value under a pixel, zooming around a point, panning, zooming into a box,
// the X labels of a zoomed view, and the one place that numbers a wavelength
// row's samples absolutely. Pure functions of the viewport, the plot and the
// tables, tested without a display.
//
// Threads: window thread (the tables are read without a lock).

#include <cstdint>

#include "core/tables.h"
#include "ui/graph/graph_geometry.h"
#include "ui/view_state/display_options.h"

namespace fbg::ui {

// Narrowest and widest view in samples: two samples still make a segment;
// beyond four rows' worth there is nothing more to see.
inline constexpr double kMinViewSamples = 2.0;
inline constexpr double kMaxViewSamples = 4.0 * kTrendRowCapacity;
// Narrowest span of values, relative to their size (a float carries about
// seven digits: this keeps a few dozen distinct values across the plot) and
// absolute (values near 0); the widest keeps the pixels within range.
inline constexpr double kMinViewValueSpanRelative = 4e-6;
inline constexpr double kMinViewValueSpan = 1e-3;
inline constexpr double kMaxViewValueSpan = 1e10;
// One wheel notch (120 eighths of a degree) and one key press zoom by this.
inline constexpr int kWheelNotch = 120;
inline constexpr double kZoomStep = 1.25;
// An arrow key moves the view by this part of its width or height.
inline constexpr double kKeyPanFraction = 0.1;

// Where the samples of a zoomed view lie across its plot: absolute sample s
// at x = left + floor((s - first) * width / span), multiplied before it is
// divided so that a view of whole samples places them exactly as the live
// view's integer arithmetic does. Far-away samples stop at +-kFarCoordinate.
struct ZoomedX {
  PlotArea plot;
  double first = 0.0;
  double span = 1.0;

  int X(int64_t s) const;
  // The smallest sample whose x is at least x (X is non-decreasing in s).
  int64_t FirstSampleAt(int x) const;
};

// The continuous sample under pixel column px and the value under pixel row
// py (the inverse of the mapping above, without rounding).
double SampleAtPixel(const GraphViewport& v, const PlotArea& p, double px);
double ValueAtPixel(const GraphViewport& v, int h, double py);

// The view zoomed by fx along X and fy along Y (above 1: closer) around the
// point under pixel (px, py), which stays under it; limits applied.
// maxSamples: the widest view (a recording's is its whole run).
GraphViewport ZoomedAround(const GraphViewport& v, const PlotArea& p, int h, double px, double py,
                           double fx, double fy, double maxSamples = kMaxViewSamples);
// The view moved with the pointer by (dx, dy) pixels: the data follow it.
GraphViewport PannedBy(const GraphViewport& v, const PlotArea& p, int h, double dx, double dy,
                       double maxSamples = kMaxViewSamples);
// The view of the box between pixel corners (x0, y0) and (x1, y1), any order.
GraphViewport BoxedView(const GraphViewport& v, const PlotArea& p, int h, int x0, int y0, int x1,
                        int y1, double maxSamples = kMaxViewSamples);
// The view within the limits above, zoomed, its spans kept around their middles.
GraphViewport Limited(GraphViewport v, double maxSamples = kMaxViewSamples);

// The labelled X ticks of a zoomed view: samples first, first + step, ...
// (count of them) inside xFirst..xLast, the step 1, 2 or 5 times a power of
// ten, the smallest that gives at most maxTicks.
struct XTicks {
  int64_t first = 0;
  int64_t step = 1;
  int count = 0;
};
XTicks ZoomedXTicks(double xFirst, double xLast, int maxTicks);
// A zoomed view's X ticks on its plot: about one label per
// kZoomedXLabelPixels. The axis, its grid and its time labels use these.
inline constexpr int kZoomedXLabelPixels = 80;
XTicks ZoomedViewTicks(const PlotArea& plot, const GraphViewport& view);
// Decimals of the Y labels of a zoomed view: two, or more when the labels
// (a fifth of the span apart) would otherwise repeat.
int ZoomedYDecimals(float ymin, float ymax);

// A row with the absolute number of its logical sample 0. Samples are
// numbered by the frame they came from, which all rows share: sample i is
// number start + i with start = NewestFrame - TrendLast, so every row's
// sample of one frame lies at the same x however often the rows scrolled and
// whenever their sensors began to report. A row no frame was noted for
// (filled directly, as tests do) counts its appends instead: start = appends
// - (TrendLast + 1). The row's counts are read before and after it, so that
// all belong to the same state unless the writer is between noting and
// publishing a sample (then the row shows one sample off for a pass).
struct AbsoluteRow {
  TrendRowView row;
  int64_t start = 0;
  uint64_t newestFrame = 0;       // TrendHistory::NewestFrame; 0: numbered by appends
  TrendHistory::Changes changes;  // counted after the row was read
};
AbsoluteRow ReadAbsoluteRow(const TrendHistory& history, int slot);

// The live view as a viewport: the samples the live picture spreads over its
// plot (in absolute numbers for wavelength rows: those of the chosen sensor,
// or of the drawn row whose oldest sample is the newest) and GraphYMin..GraphYMax.
// The start of zooming and panning from the live picture.
GraphViewport LiveViewport(const Tables& tables, const DisplayOptions& options);

// The options with the shown range: GraphYMin/GraphYMax replaced by the
// view's when zoomed. For the axes and the plot's label border.
DisplayOptions WithShownRange(const DisplayOptions& options);

}  // namespace fbg::ui
