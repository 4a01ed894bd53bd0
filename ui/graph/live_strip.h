#pragma once
// The curves of the live multi-sensor graph as a strip chart. Every sample
// is placed by the frame it came from (ReadAbsoluteRow's numbering, the one
// the zoomed view uses), in FrameColumns of the row length over the plot's
// width; the newest frame lies at the right end once the rows are full,
// while they fill the picture stands still and grows to the right. The
// column of the oldest frame shown is left empty: its samples are partly
// gone from the rows, so drawing it would depend on when it was drawn.
//
// A pass keeps what the one before drew (the StripLayer): it scrolls the
// layer by the columns completed since, and draws again only the columns a
// new sample can reach (from the column of each curve's newest sample drawn
// before). Everything is drawn again when the plot, the range, the row
// length, the quantity, the drawn curves or their colours change, after a
// reset or a relayout of a row, when a row's numbering moves (a frame it
// missed), and on every pass while a drawn curve has samples outside the
// range (the skipped samples' joins depend on the whole window). Either way
// the layer holds what a drawing of every column from the rows would hold,
// pixel for pixel.
//
// The rules of the multi-sensor drawing stay: points outside the range are
// skipped without breaking the line, a curve that draws nothing leaves its
// colour to the next, one whose first sample is skipped starts with a line
// from where the previous curve ended (or the picture's top-left corner),
// which the picture draws over the layer (Joins).
//
// The rows are read as SampleSources (HistorySource), the same ones the
// zoomed view draws.
//
// Threads: window thread. The tables are read without a lock.

#include <QLine>
#include <cstdint>
#include <vector>

#include "core/tables.h"
#include "ui/graph/curve_columns.h"
#include "ui/graph/curve_quantity.h"
#include "ui/graph/frame_columns.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_legend.h"
#include "ui/graph/history_source.h"
#include "ui/graph/shown_curves.h"
#include "ui/graph/strip_layer.h"
#include "ui/view_state/display_options.h"

namespace fbg::ui {

// What a live pass drew besides the layer.
struct LivePass {
  std::vector<LegendEntry> legend;
  // Lines from one curve's end to the next curve's first point, in picture
  // coordinates, with their colours (indexes into CurveColours()).
  std::vector<QLine> joins;
  std::vector<int> joinColours;
  // Every value of the drawn rows, for automatic ranging (any: one was seen).
  bool any = false;
  float lo = 0.0f;
  float hi = 0.0f;
  // Whether the whole layer was drawn, and how many columns were drawn.
  bool full = false;
  int columnsDrawn = 0;
  // DrawLines only: the curves as lines in picture coordinates with their
  // colours, to be clipped to the columns from picture x firstX on (the
  // oldest column stays empty) and the plot's rows.
  std::vector<QLine> lines;
  std::vector<int> lineColours;
  int firstX = 0;
};

class LiveStrip {
 public:
  // Draws the pass into layer (whose columns are the plot's, whose rows are
  // the plot's rows from kGraphMargin to the X axis). extremes: gather every
  // value for automatic ranging. everySample: every sample its own entry
  // of the reducer (the reference the reduced drawing is checked against;
  // the same pixels).
  const LivePass& Draw(const Tables& t, const DisplayOptions& o, const PlotArea& plot, int h,
                       CurveQuantity quantity, bool extremes, StripLayer& layer,
                       bool everySample = false);
  // The next Draw draws everything.
  void Forget() { valid_ = false; }
  // The same curves for a painter without pixels of its own (a scaled
  // picture, an SVG): what a full Draw puts in its layer, with the same
  // frame columns, each span a vertical line and each join the segment
  // between its two points (LivePass::lines). The next Draw draws everything.
  const LivePass& DrawLines(const Tables& t, const DisplayOptions& o, const PlotArea& plot, int h,
                            CurveQuantity quantity, bool extremes = false);

 private:
  struct Row {
    ShownCurve curve;
    HistorySource samples;
    int64_t start = 0;  // frame of logical sample 0 (samples.FirstFrame())
    int count = 0;
    int64_t Newest() const { return start + count - 1; }
  };
  // What was seen of a slot's row up to the last pass.
  struct Marks {
    bool valid = false;
    uint64_t rewrites = 0;
    uint64_t appends = 0;
    int64_t newest = 0;
    int64_t lastInRange = INT64_MIN;  // newest frame with a value in range
    int64_t lastSkipped = INT64_MIN;  // newest frame with a value outside it
  };
  // Ends of a row's curve as drawn.
  struct Ends {
    bool any = false;
    bool firstSkipped = false;
    int firstX = 0, firstY = 0, lastX = 0, lastY = 0;
  };
  struct Key {
    int w = 0, h = 0, left = 0;
    float ymin = 0, ymax = 0;
    int64_t frames = 0;
    CurveQuantity quantity;
    uint64_t instance = 0;
    bool operator==(const Key&) const = default;
  };

  // Brings the marks of a row up to date; false when the row changed other
  // than by appends numbered one frame after another.
  bool UpdateMarks(const Tables& t, const Row& r, bool sameKey, const Key& key);
  // Values of frames from .. to of a row into values_, converted.
  int Read(const Tables& t, const Row& r, int64_t from, int64_t to, const Key& key);
  // Draws the row's samples from frame `from` through the last frame of
  // column `last` (absolute) into the layer, within its clip.
  Ends DrawRow(const Tables& t, const Row& r, int colour, int64_t last, int64_t from,
               const FrameColumns& fc, int64_t leftColumn, const Key& key, StripLayer& layer);

  // Calls fn(row, entry) for each row with samples that this pass's legend
  // lists, in the legend's order.
  template <typename Fn>
  void ForEachLegendRow(Fn fn) const {
    size_t entry = 0;
    for (const Row& r : rows_) {
      if (r.count == 0 || entry >= pass_.legend.size()) continue;
      const LegendEntry& l = pass_.legend[entry];
      if (l.channel != r.curve.channel || l.sensor != r.curve.sensor) continue;
      ++entry;
      fn(r, l);
    }
  }

  bool valid_ = false;
  bool lines_ = false;  // DrawLines: the rows go to pass_.lines
  bool everySample_ = false;
  Key key_;
  int64_t leftColumn_ = 0;  // the column at the layer's column 0
  std::vector<Marks> marks_ = std::vector<Marks>(kSensorSlotCount);
  std::vector<int64_t> drawnNewest_ = std::vector<int64_t>(kSensorSlotCount, 0);
  std::vector<TrendHistory::Changes> changes_ =
      std::vector<TrendHistory::Changes>(kSensorSlotCount);
  // The legend of the last pass: the drawn curves and their colours.
  std::vector<LegendEntry> drawnLegend_;
  // Kept from pass to pass so that a pass does not allocate.
  std::vector<ShownCurve> curves_;
  std::vector<Row> rows_;
  std::vector<float> values_;
  std::vector<int64_t> starts_;  // of the columns DrawRow reduces
  std::vector<int> xs_;
  CurveColumns reducer_;
  LivePass pass_;
};

}  // namespace fbg::ui
