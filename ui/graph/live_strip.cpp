/*
 * Draws the live graph's curves into a StripLayer, keeping the previous pass's pixels where it
 * can. Draw builds a Row for each shown curve, and UpdateMarks reads each row's new samples
 * (through Read) into per-slot Marks. It then picks the frame window and the legend, and either
 * scrolls the layer and redraws from the earliest dirty column or resets it and draws everything.
 * DrawRow reduces one row's frames to columns and rasters them into the layer, or into pass_.lines
 * under DrawLines. key_, leftColumn_, marks_, drawnNewest_ and drawnLegend_ carry from pass to
 * pass, and DrawLines clears valid_ so the following Draw starts full.
 */
#include "ui/graph/live_strip.h"

#include <algorithm>

#include "ui/graph/column_raster.h"
#include "ui/graph/frame_columns.h"
#include "ui/graph/graph_style.h"

namespace fbg::ui {
namespace {

// A NaN fails both comparisons, so it counts as outside the range and lands in lastSkipped.
bool InRange(float v, float ymin, float ymax) { return ymin <= v && v <= ymax; }

// The four-iterator std::equal makes legends of different lengths unequal; any change of colour,
// curve or hidden flag forces a full pass.
bool SameLegend(const std::vector<LegendEntry>& a, const std::vector<LegendEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const LegendEntry& x, const LegendEntry& y) {
                      return x.colour == y.colour && x.channel == y.channel &&
                             x.sensor == y.sensor && x.hidden == y.hidden;
                    });
}

// Forces the alpha byte opaque; Draw keeps colour below kCurveColourCount.
uint32_t LayerColour(int colour) { return 0xFF000000u | CurveColours()[colour].rgb(); }

}  // namespace

// Both ends are inclusive frames: from 10, to 12 gives n = 3. to < from gives 0 and an empty
// values_.
int LiveStrip::Read(const Tables& t, const Row& r, int64_t from, int64_t to, const Key& key) {
  const int n = static_cast<int>(std::max<int64_t>(to + 1 - from, 0));
  values_.resize(static_cast<size_t>(n));
  if (n == 0) return 0;
  // The samples' Read takes an exclusive end, hence to + 1.
  r.samples.Read(from, to + 1, values_.data());
  key.quantity.Convert(t, r.curve.channel, r.curve.sensor, values_.data(), n);
  return n;
}

bool LiveStrip::UpdateMarks(const Tables& t, const Row& r, bool sameKey, const Key& key) {
  Marks& m = marks_[static_cast<size_t>(r.curve.slot)];
  const TrendHistory::Changes ch = changes_[static_cast<size_t>(r.curve.slot)];
  const int64_t newest = r.Newest();
  // Appends numbered one frame after another: the frames kept their samples.
  const bool same = m.valid && sameKey && ch.rewrites == m.rewrites && newest >= m.newest &&
                    static_cast<uint64_t>(newest - m.newest) == ch.appends - m.appends;
  int64_t from = r.start;
  if (same) {
    // Only frames after those scanned last time are read, and never frames before the row's start.
    from = std::max(m.newest + 1, r.start);
  } else {
    // Otherwise the marks start over and the whole row is scanned from r.start.
    m.lastInRange = INT64_MIN;
    m.lastSkipped = INT64_MIN;
  }
  const int n = Read(t, r, from, newest, key);
  for (int k = 0; k < n; ++k) {
    if (InRange(values_[k], key.ymin, key.ymax)) {
      m.lastInRange = from + k;
    } else {
      m.lastSkipped = from + k;
    }
  }
  m.valid = true;
  m.rewrites = ch.rewrites;
  m.appends = ch.appends;
  m.newest = newest;
  // False makes Draw drop the kept layer.
  return same;
}

LiveStrip::Ends LiveStrip::DrawRow(const Tables& t, const Row& r, int colour, int64_t last,
                                   int64_t from, const FrameColumns& fc, int64_t leftColumn,
                                   const Key& key, StripLayer& layer) {
  Ends e;
  // Stops at the last frame of column `last`, the frame before the next column's first.
  const int64_t to = std::min(r.Newest(), fc.FirstFrame(last + 1) - 1);
  if (from > to) return e;
  // The frames' columns, the first one from `from` on.
  const int64_t c0 = fc.ColumnOf(from);
  const int n = static_cast<int>(fc.ColumnOf(to) - c0 + 1);
  starts_.resize(static_cast<size_t>(n) + 1);
  xs_.resize(static_cast<size_t>(n));
  starts_[0] = from;
  // starts_ holds n + 1 bounds: `from` (possibly mid-column), each later column's first frame, and
  // one past `to`. If columns began at frames 4, 8 and 12, from 7 and to 13 would give 7, 8, 12,
  // 14.
  for (int k = 1; k < n; ++k) starts_[k] = fc.FirstFrame(c0 + k);
  starts_[n] = to + 1;
  // Layer x, relative to the column at the layer's column 0.
  for (int k = 0; k < n; ++k) xs_[k] = static_cast<int>(c0 + k - leftColumn);
  const CurveSamples samples{&r.samples,      key.quantity,   &t,
                             r.curve.channel, r.curve.sensor, key.ymin,
                             key.ymax,        key.h,          true};
  const ReducedCurve& reduced =
      reducer_.Reduce(samples, starts_.data(), xs_.data(), n, everySample_);
  CurveEnds ends;
  if (lines_) {
    LinesSink sink{pass_.lines, key.left, kGraphMargin};
    ends = RasterCurve(reduced, sink);
    // Gives every line this row added the row's colour, keeping lineColours parallel to lines.
    pass_.lineColours.resize(pass_.lines.size(), colour);
  } else {
    LayerSink sink{layer, LayerColour(colour)};
    ends = RasterCurve(reduced, sink);
  }
  e.any = ends.any;
  e.firstSkipped = reduced.firstSkipped;
  e.firstX = ends.firstX;
  e.firstY = ends.firstY;
  e.lastX = ends.lastX;
  e.lastY = ends.lastY;
  return e;
}

const LivePass& LiveStrip::Draw(const Tables& t, const DisplayOptions& o, const PlotArea& plot,
                                int h, CurveQuantity quantity, bool extremes, StripLayer& layer,
                                bool everySample) {
  everySample_ = everySample;
  pass_.legend.clear();
  pass_.joins.clear();
  pass_.joinColours.clear();
  pass_.any = false;
  pass_.full = false;
  pass_.columnsDrawn = 0;
  pass_.lines.clear();
  pass_.lineColours.clear();
  const int w = plot.width;
  const int rows = PlotHeight(h) + 1;
  // At least one frame, so the window is never built from a zero row length.
  const int64_t frames = std::max(t.TrendRowLengthNow(), 1);
  // The trend instance is part of the key, so a new instance draws everything.
  const Key key{w, h, plot.left, o.GraphYMin, o.GraphYMax, frames, quantity, t.trend.Instance()};
  const bool sameKey = valid_ && key == key_;
  bool keep = sameKey && layer.Columns() == w && layer.Rows() == rows;

  ListShownCurves(t, o, curves_);
  rows_.clear();
  int64_t newest = INT64_MIN;
  int64_t oldest = INT64_MAX;
  for (const ShownCurve& c : curves_) {
    Row r;
    r.curve = c;
    // Hidden curves are only named in the legend: a count of 1 lets them pass the count filters,
    // but their samples are never read.
    if (c.hidden) {
      r.count = t.trend.Row(c.slot).Empty() ? 0 : 1;  // named only
    } else {
      r.samples = HistorySource::Wavelengths(t, c.slot);
      // Stored per slot for UpdateMarks to compare against the slot's marks.
      changes_[static_cast<size_t>(c.slot)] = r.samples.Changes();
      r.count = r.samples.Count();
      // A row filled without frames (the receive worker always notes them)
      // counts its appends for the tables' life, which differ from row to
      // row: such rows start at frame 0, so that they line up sample for
      // sample (a full one then never scrolls: it is drawn whole each pass).
      if (!r.samples.Framed()) r.samples.Renumber(0);
      r.start = r.samples.FirstFrame();
      if (r.count > 0) {
        newest = std::max(newest, r.Newest());
        oldest = std::min(oldest, r.start);
        if (!UpdateMarks(t, r, sameKey, key)) keep = false;
      } else {
        // An empty row's marks are dropped, so its next samples are scanned whole.
        marks_[static_cast<size_t>(c.slot)].valid = false;
      }
    }
    rows_.push_back(r);
  }
  // With no samples anywhere, the window is built around frame 0.
  if (newest == INT64_MIN) newest = oldest = 0;
  // The frames shown: the row length up to the newest, or from the oldest
  // while the rows fill.
  const FrameWindow window = FrameWindow::Live(oldest, newest, frames, w);
  const int64_t shownFrom = window.shownFrom;
  const FrameColumns fc = window.columns;
  const int64_t leftColumn = window.leftColumn;
  const int64_t firstDrawable = window.firstColumn;
  const int64_t lastColumn = window.lastColumn;

  int colour = 0;
  bool skipped = false;
  for (const Row& r : rows_) {
    if (r.count == 0) continue;
    // A shown curve is listed only if one of its in-range values falls in the window. Colour
    // advances only for listed curves, so a curve that draws nothing leaves its colour to the
    // next.
    const bool drawn =
        r.curve.hidden || marks_[static_cast<size_t>(r.curve.slot)].lastInRange >= shownFrom;
    if (!drawn) continue;
    pass_.legend.push_back(LegendEntry{colour, r.curve.channel, r.curve.sensor, r.curve.hidden});
    colour = (colour + 1) % kCurveColourCount;
    // An out-of-range sample in the window forces a full pass, because its joins depend on the
    // whole window.
    if (!r.curve.hidden && marks_[static_cast<size_t>(r.curve.slot)].lastSkipped >= shownFrom)
      skipped = true;
  }
  if (skipped || !SameLegend(pass_.legend, drawnLegend_)) keep = false;

  // Extremes cover every non-empty shown row from its start, listed in the legend or not.
  if (extremes) {
    for (const Row& r : rows_) {
      if (r.curve.hidden || r.count == 0) continue;
      const int n = Read(t, r, r.start, r.Newest(), key);
      for (int k = 0; k < n; ++k) {
        const float v = values_[k];
        if (v != v) continue;
        if (!pass_.any) {
          pass_.lo = pass_.hi = v;
          pass_.any = true;
        }
        pass_.lo = std::min(pass_.lo, v);
        pass_.hi = std::max(pass_.hi, v);
      }
    }
  }

  int64_t first = firstDrawable;
  // A window that moved left cannot be scrolled into.
  if (keep && leftColumn < leftColumn_) keep = false;
  if (keep) {
    layer.Scroll(static_cast<int>(std::min<int64_t>(leftColumn - leftColumn_, w)));
    // Empties the columns left of the first drawable one. The range is empty when that is column
    // 0.
    layer.ClearColumns(0, static_cast<int>(firstDrawable - leftColumn) - 1);
    // From the column of each curve's newest sample drawn before: that one
    // may take more samples, and every later one is new.
    int64_t dirty = INT64_MAX;
    // Each drawn curve's newest earlier sample may gain neighbours in its column, so drawing
    // restarts at the leftmost such column.
    ForEachLegendRow([&](const Row& r, const LegendEntry&) {
      if (!r.curve.hidden)
        dirty = std::min(dirty, fc.ColumnOf(drawnNewest_[static_cast<size_t>(r.curve.slot)]));
    });
    // With no shown curve, first passes lastColumn and nothing is drawn.
    first = std::max(first, dirty == INT64_MAX ? lastColumn + 1 : dirty);
  } else {
    layer.Reset(w, rows);
    pass_.full = true;
  }
  if (first <= lastColumn && w > 0) {
    const int j0 = static_cast<int>(first - leftColumn);
    pass_.firstX = plot.left + j0;
    layer.ClearColumns(j0, w - 1);
    layer.SetClip(j0, w - 1);
    // The first curve's join starts at the picture's top-left corner.
    QPoint pen(0, 0);
    ForEachLegendRow([&](const Row& r, const LegendEntry& l) {
      if (r.curve.hidden) return;
      // A partial pass starts one frame before the first redrawn column, so the line into it from
      // the kept column is drawn again.
      const int64_t from = std::max(r.start, pass_.full ? shownFrom : fc.FirstFrame(first) - 1);
      const Ends e = DrawRow(t, r, l.colour, lastColumn, from, fc, leftColumn, key, layer);
      // Recorded even when the row drew nothing, since this is the dirty column the next pass
      // uses.
      drawnNewest_[static_cast<size_t>(r.curve.slot)] = r.Newest();
      // A curve that draws nothing leaves the pen where the previous curve ended.
      if (!e.any) return;
      const QPoint firstPoint(plot.left + e.firstX, kGraphMargin + e.firstY);
      // Joins are built only on full passes: a kept pass is allowed only when no drawn curve has
      // skipped samples in the window.
      if (pass_.full && e.firstSkipped) {
        pass_.joins.emplace_back(pen, firstPoint);
        pass_.joinColours.push_back(l.colour);
      }
      pen = QPoint(plot.left + e.lastX, kGraphMargin + e.lastY);
    });
    pass_.columnsDrawn = static_cast<int>(lastColumn - first + 1);
  }
  layer.SetClip(0, -1);
  valid_ = true;
  key_ = key;
  leftColumn_ = leftColumn;
  drawnLegend_ = pass_.legend;
  return pass_;
}

const LivePass& LiveStrip::DrawLines(const Tables& t, const DisplayOptions& o, const PlotArea& plot,
                                     int h, CurveQuantity quantity, bool extremes) {
  StripLayer unused;  // a full pass into lines draws nothing into it
  // Clearing valid_ forces a full pass into lines. Clearing it again afterwards makes the next
  // Draw redraw its real layer, since key_ and leftColumn_ now describe the unused one.
  valid_ = false;
  lines_ = true;
  Draw(t, o, plot, h, quantity, extremes, unused);
  lines_ = false;
  valid_ = false;
  return pass_;
}

}  // namespace fbg::ui
