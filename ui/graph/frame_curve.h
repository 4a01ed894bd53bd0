#pragma once
// One curve of a picture drawn whole (the single-sensor drawing, spectra)
// through the one pipeline: the frames of a SampleSource laid out in the
// columns of a FrameWindow, reduced by CurveColumns and drawn by
// RasterCurve into the picture's pixels (ImageSink) or, on a painter
// without pixels of its own (a scaled picture, an SVG), as lines
// (LinesSink) the painter clips. The same frames in the same columns give
// the same pixels as the live strip and the zoomed view.
//
// Threads: window thread.

#include <QLine>
#include <QRect>
#include <cstdint>
#include <vector>

#include "ui/graph/column_raster.h"
#include "ui/graph/curve_columns.h"
#include "ui/graph/curve_context.h"
#include "ui/graph/frame_columns.h"

namespace fbg::ui {

// What a picture's whole curves keep from curve to curve, so that a pass
// does not allocate once they have grown.
struct FrameCurveBuffers {
  CurveColumns reducer;
  std::vector<int64_t> starts;
  std::vector<int> xs;
  ReducedCurve joined;  // a curve reduced in pieces (more than one range)
  std::vector<QLine> lines;
};

// Frames from .. to - 1 of the curve reduced in the window's columns, column
// c at plot column c - leftColumn. everySample: every sample its own entry
// (the reference drawing; the same pixels).
const ReducedCurve& ReduceInWindow(FrameCurveBuffers& b, const CurveSamples& s,
                                   const FrameWindow& window, int64_t from, int64_t to,
                                   bool everySample);

// r's entries appended to into's, its samples counted (up to 2).
void AppendReduced(ReducedCurve& into, const ReducedCurve& r);

// The plot's part a curve of the window is seen in: its columns from the
// window's first on, up to the plot's right end (to the picture's right
// edge when toEdge), every row of a picture h high.
QRect WindowClip(const PlotArea& plot, const FrameWindow& window, int h, bool toEdge);

// r drawn in colour onto the painter's picture, clipped to clip (picture
// coordinates): into pixels when the picture has them, else as lines (kept
// in lines) through the painter. Every whole-picture curve and zoomed view
// is drawn by it.
CurveEnds DrawReduced(QPainter& painter, const PixelTarget& pixels, const PlotArea& plot,
                      const ReducedCurve& r, const QRect& clip, int colour,
                      std::vector<QLine>& lines);
// The same onto the context's picture.
CurveEnds DrawReduced(const CurveContext& ctx, const ReducedCurve& r, const QRect& clip, int colour,
                      FrameCurveBuffers& b);

}  // namespace fbg::ui
