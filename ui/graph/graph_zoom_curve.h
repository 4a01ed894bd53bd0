#pragma once
// One curve of a zoomed view (DisplayOptions::View). Every sample is drawn,
// whatever the range; the curve is clipped to the plot, with the segments
// that enter and leave it. A view holding no more samples than the plot has
// columns draws every segment; a fuller one reduces each column to the span
// of its samples and the segments between columns, which sets the same
// pixels (both ways write the segments that cross the plot's edge through
// DrawSegmentClipped, so the clipped ends agree too).
//
// Threads: window thread. The tables are read without a lock.

#include <QRect>
#include <memory>

#include "ui/graph/curve_context.h"
#include "ui/graph/sample_source.h"

namespace fbg::ui {

// A row of a zoomed view: its source's frames are the view's samples
// (absolute numbers for wavelength rows, from 0 for spectra), the same
// SampleSource the live strip reads; a recording serves one as well.
struct ZoomedRow {
  const SampleSource* source = nullptr;
  int channel = 0;  // for physical values
  int sensor = 0;
  bool physical = false;
};

// What the zoomed curves keep from curve to curve and pass to pass (the
// columns' first samples of the view, the samples copied out, the reduced
// columns), so that drawing does not allocate once they have grown. Owned by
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

// Draws the row in CurveColours()[colour]. Returns whether the row has any
// sample (a curve with samples takes its colour and its legend line, seen in
// the view or not, so that colours stay put while the view moves).
bool DrawZoomedCurve(const CurveContext& ctx, int colour, const ZoomedRow& row);

// The rectangle a zoomed view's curves are clipped to: the plot, axes
// included, within a picture of w x h pixels (empty for a tiny area).
QRect ZoomedClip(const PlotArea& plot, int w, int h);

}  // namespace fbg::ui
