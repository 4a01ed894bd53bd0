#pragma once
// What the curves of whole pictures (graph_curves, whole_live_curves,
// single_sensor_curve: the single-sensor drawing, spectra, exports, areas
// too small for the kept picture, the every-sample reference) keep from
// curve to curve and pass to pass: the pipeline's buffers, a live strip and
// its layer drawn whole, and the buffers a curve is gathered in, so that a
// pass does not allocate once they have grown. Owned by the picture that
// draws (GraphPicture), reached through CurveContext::whole.
//
// Threads: the owner's.

#include <QLine>
#include <cstdint>
#include <vector>

#include "ui/graph/frame_curve.h"
#include "ui/graph/graph_legend.h"
#include "ui/graph/live_strip.h"
#include "ui/graph/shown_curves.h"
#include "ui/graph/strip_layer.h"

namespace fbg::ui {

// The range a curve is drawn in from `frame` on (the single-sensor
// drawing's range widens as its row is read).
struct RangeFrom {
  int64_t frame = 0;
  float ymin = 0;
  float ymax = 0;
};

struct WholeCurveBuffers {
  FrameCurveBuffers frames;
  LiveStrip strip;
  StripLayer layer;
  std::vector<float> values;
  std::vector<RangeFrom> ranges;
  std::vector<ShownCurve> curves;
  std::vector<LegendEntry> legend;
  // The live curves' joins, drawn after the axes (DrawLiveJoins).
  std::vector<QLine> joins;
  std::vector<int> joinColours;

  // The next pass draws everything from the rows.
  void Forget() { strip.Forget(); }
};

}  // namespace fbg::ui
