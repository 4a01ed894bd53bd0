#include "ui/graph/live_strip.h"

#include <algorithm>
#include <climits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "ui/graph/frame_columns.h"
#include "ui/graph/graph_style.h"

namespace fbg::ui {
namespace {

bool InRange(float v, float ymin, float ymax) { return ymin <= v && v <= ymax; }

// The row of a sample outside the range: below any row a value maps to.
constexpr int kSkipped = INT_MIN;

// y[k] = kSkipped where v[k] lies outside ymin .. ymax (or is NaN); four at a
// time, without a branch.
void MarkSkipped(const float* v, int* y, int n, float ymin, float ymax) {
  int k = 0;
#if defined(__SSE2__) || defined(_M_X64)
  const __m128 lo = _mm_set1_ps(ymin);
  const __m128 hi = _mm_set1_ps(ymax);
  const __m128i skipped = _mm_set1_epi32(kSkipped);
  for (; k + 4 <= n; k += 4) {
    const __m128 x = _mm_loadu_ps(v + k);
    const __m128i in = _mm_castps_si128(_mm_and_ps(_mm_cmple_ps(lo, x), _mm_cmple_ps(x, hi)));
    auto* at = reinterpret_cast<__m128i*>(y + k);
    const __m128i row = _mm_loadu_si128(at);
    _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(in, row), _mm_andnot_si128(in, skipped)));
  }
#endif
  for (; k < n; ++k) {
    if (!InRange(v[k], ymin, ymax)) y[k] = kSkipped;
  }
}

bool SameLegend(const std::vector<LegendEntry>& a, const std::vector<LegendEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const LegendEntry& x, const LegendEntry& y) {
                      return x.colour == y.colour && x.channel == y.channel &&
                             x.sensor == y.sensor && x.hidden == y.hidden;
                    });
}

uint32_t LayerColour(int colour) { return 0xFF000000u | CurveColours()[colour].rgb(); }

}  // namespace

int LiveStrip::Read(const Tables& t, const Row& r, int64_t from, int64_t to, const Key& key) {
  const int n = static_cast<int>(std::max<int64_t>(to + 1 - from, 0));
  values_.resize(static_cast<size_t>(n));
  ys_.resize(static_cast<size_t>(n));
  if (n == 0) return 0;
  r.samples.Read(from, to + 1, values_.data());
  key.quantity.Convert(t, r.curve.channel, r.curve.sensor, values_.data(), n);
  return n;
}

const float* LiveStrip::Values(const Tables& t, const Row& r, int64_t from, int64_t to,
                               const Key& key) {
  if (r.cacheAt >= 0 && from >= r.cacheFrom && to <= r.Newest()) {
    ys_.resize(static_cast<size_t>(std::max<int64_t>(to + 1 - from, 0)));
    return cache_.data() + r.cacheAt + (from - r.cacheFrom);
  }
  Read(t, r, from, to, key);
  return values_.data();
}

bool LiveStrip::UpdateMarks(const Tables& t, Row& r, bool sameKey, const Key& key) {
  const auto slot = static_cast<size_t>(r.curve.slot);
  Marks& m = marks_[slot];
  const TrendHistory::Changes ch = changes_[slot];
  const int64_t newest = r.Newest();
  // Appends numbered one frame after another: the frames kept their samples.
  const bool same = m.valid && sameKey && ch.rewrites == m.rewrites && newest >= m.newest &&
                    static_cast<uint64_t>(newest - m.newest) == ch.appends - m.appends;
  int64_t from = r.start;
  if (same) {
    from = std::max(m.newest + 1, r.start);
  } else {
    m.lastInRange = INT64_MIN;
    m.lastSkipped = INT64_MIN;
  }
  const float* values = nullptr;
  int n = 0;
  // A kept picture draws again from the column of the newest sample drawn
  // before (and the sample ahead of it): read those frames with the new ones.
  // (Two divisions a row add up over 960 rows: the usual answer is the
  // pass's, worked out once.)
  const int64_t drawnBefore = std::min(drawnNewest_[slot], redrawFrom_);
  int64_t redrawStart = redrawStart_;
  if (drawnBefore != redrawFrom_) {
    const FrameColumns fc{key.frames, std::max(key.w, 1)};
    redrawStart = fc.FirstFrame(fc.ColumnOf(drawnBefore)) - 1;
  }
  const int64_t drawFrom = std::clamp(redrawStart, r.start, from);
  const auto kept = static_cast<size_t>(std::max<int64_t>(newest + 1 - drawFrom, 0));
  if (same && kept > 0 && cache_.size() + kept <= kCacheCapacity) {
    r.cacheAt = static_cast<int>(cache_.size());
    r.cacheFrom = drawFrom;
    cache_.resize(cache_.size() + kept);
    float* at = cache_.data() + r.cacheAt;
    r.samples.Read(drawFrom, newest + 1, at);
    key.quantity.Convert(t, r.curve.channel, r.curve.sensor, at, static_cast<int>(kept));
    values = at + (from - drawFrom);
    n = static_cast<int>(std::max<int64_t>(newest + 1 - from, 0));
  } else {
    n = Read(t, r, from, newest, key);
    values = values_.data();
  }
  for (int k = 0; k < n; ++k) {
    if (InRange(values[k], key.ymin, key.ymax)) {
      m.lastInRange = from + k;
    } else {
      m.lastSkipped = from + k;
    }
  }
  m.valid = true;
  m.rewrites = ch.rewrites;
  m.appends = ch.appends;
  m.newest = newest;
  return same;
}

LiveStrip::Ends LiveStrip::DrawRow(const Tables& t, const Row& r, uint32_t colour, int64_t last,
                                   int64_t from, const FrameColumns& fc, int64_t leftColumn,
                                   const Key& key, StripLayer& layer) {
  Ends e;
  const int64_t to = std::min(r.Newest(), fc.FirstFrame(last + 1) - 1);
  if (from > to) return e;
  const float* values = Values(t, r, from, to, key);
  const int n = static_cast<int>(to + 1 - from);
  int* const ys = ys_.data();
  ValuesToY(values, ys, n, key.ymin, key.ymax, key.h);
  // Samples outside the range are skipped without breaking the line.
  MarkSkipped(values, ys, n, key.ymin, key.ymax);
  e.firstSkipped = ys[0] == kSkipped;
  bool prev = false;
  int pj = 0, py = 0, lo = 0, hi = 0;
  bool touched = false;  // the open column is part of a segment
  // Column by column: the first sample in range joins the pen's last point
  // (in an earlier column) to this column, the others widen its span.
  int64_t column = fc.ColumnOf(from);
  for (int k = 0; k < n; ++column) {
    const auto end = static_cast<int>(std::min<int64_t>(fc.FirstFrame(column + 1) - from, n));
    while (k < end && ys[k] == kSkipped) ++k;
    if (k == end) continue;
    const int j = static_cast<int>(column - leftColumn);
    const int y = ys[k] - kGraphMargin;
    if (!e.any) {
      e.any = true;
      e.firstX = j;
      e.firstY = y;
    }
    if (!prev) {
      lo = hi = y;  // the pen's first point: alone it draws nothing
      touched = false;
    } else {
      layer.Span(pj, lo, hi, colour);
      layer.Line(pj + 1, py, j, y, colour);
      lo = hi = y;
      touched = true;
    }
    prev = true;
    pj = j;
    py = y;
    int columnLo = lo, columnHi = hi, lastY = y;
    bool more = false;
    for (++k; k < end; ++k) {
      if (ys[k] == kSkipped) continue;
      lastY = ys[k] - kGraphMargin;
      columnLo = std::min(columnLo, lastY);
      columnHi = std::max(columnHi, lastY);
      more = true;
    }
    if (more) touched = true;
    lo = columnLo;
    hi = columnHi;
    py = lastY;
  }
  if (prev && touched) layer.Span(pj, lo, hi, colour);
  e.lastX = pj;
  e.lastY = py;
  return e;
}

const LivePass& LiveStrip::Draw(const Tables& t, const DisplayOptions& o, const PlotArea& plot,
                                int h, CurveQuantity quantity, bool extremes, StripLayer& layer) {
  pass_.legend.clear();
  pass_.joins.clear();
  pass_.joinColours.clear();
  pass_.any = false;
  pass_.full = false;
  pass_.columnsDrawn = 0;
  const int w = plot.width;
  const int rows = PlotHeight(h) + 1;
  const int64_t frames = std::max(t.TrendRowLengthNow(), 1);
  const Key key{w, h, plot.left, o.GraphYMin, o.GraphYMax, frames, quantity, t.trend.Instance()};
  const bool sameKey = valid_ && key == key_;
  bool keep = sameKey && layer.Columns() == w && layer.Rows() == rows;

  ListShownCurves(t, o, curves_);
  rows_.clear();
  cache_.clear();
  // A kept picture is drawn again from the column of the oldest among the
  // newest samples the last pass drew (of a curve it drew): the rows were
  // read at slightly different times, so it may lie a column before a
  // row's own.
  redrawFrom_ = INT64_MAX;
  for (const LegendEntry& l : drawnLegend_) {
    if (!l.hidden)
      redrawFrom_ = std::min(redrawFrom_,
                             drawnNewest_[static_cast<size_t>(SensorIndex(l.channel, l.sensor))]);
  }
  if (redrawFrom_ != INT64_MAX) {
    const FrameColumns columns{frames, std::max(w, 1)};
    redrawStart_ = columns.FirstFrame(columns.ColumnOf(redrawFrom_)) - 1;
  }
  int64_t newest = INT64_MIN;
  int64_t oldest = INT64_MAX;
  for (const ShownCurve& c : curves_) {
    Row r;
    r.curve = c;
    if (c.hidden) {
      r.count = t.trend.Row(c.slot).Empty() ? 0 : 1;  // named only
    } else {
      r.samples = HistorySource::Wavelengths(t, c.slot);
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
        marks_[static_cast<size_t>(c.slot)].valid = false;
      }
    }
    rows_.push_back(r);
  }
  if (newest == INT64_MIN) newest = oldest = 0;
  // The frames shown: the row length up to the newest, or from the oldest
  // while the rows fill.
  const int64_t shownFrom = std::max(oldest, newest - frames + 1);
  const FrameColumns fc{frames, std::max(w, 1)};
  const int64_t emptyColumn = fc.ColumnOf(shownFrom);
  const int64_t leftColumn = std::max(emptyColumn, fc.ColumnOf(newest) - w + 1);
  const int64_t firstDrawable = std::max(leftColumn, emptyColumn + 1);
  const int64_t lastColumn = leftColumn + w - 1;

  int colour = 0;
  bool skipped = false;
  for (const Row& r : rows_) {
    if (r.count == 0) continue;
    const bool drawn =
        r.curve.hidden || marks_[static_cast<size_t>(r.curve.slot)].lastInRange >= shownFrom;
    if (!drawn) continue;
    pass_.legend.push_back(LegendEntry{colour, r.curve.channel, r.curve.sensor, r.curve.hidden});
    colour = (colour + 1) % kCurveColourCount;
    if (!r.curve.hidden && marks_[static_cast<size_t>(r.curve.slot)].lastSkipped >= shownFrom)
      skipped = true;
  }
  if (skipped || !SameLegend(pass_.legend, drawnLegend_)) keep = false;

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
  if (keep && leftColumn < leftColumn_) keep = false;
  if (keep) {
    layer.Scroll(static_cast<int>(std::min<int64_t>(leftColumn - leftColumn_, w)));
    layer.ClearColumns(0, static_cast<int>(firstDrawable - leftColumn) - 1);
    // From the column of each curve's newest sample drawn before: that one
    // may take more samples, and every later one is new.
    int64_t dirty = INT64_MAX;
    ForEachLegendRow([&](const Row& r, const LegendEntry&) {
      if (!r.curve.hidden)
        dirty = std::min(dirty, fc.ColumnOf(drawnNewest_[static_cast<size_t>(r.curve.slot)]));
    });
    first = std::max(first, dirty == INT64_MAX ? lastColumn + 1 : dirty);
  } else {
    layer.Reset(w, rows);
    pass_.full = true;
  }
  if (first <= lastColumn && w > 0) {
    const int j0 = static_cast<int>(first - leftColumn);
    layer.ClearColumns(j0, w - 1);
    layer.SetClip(j0, w - 1);
    QPoint pen(0, 0);
    ForEachLegendRow([&](const Row& r, const LegendEntry& l) {
      if (r.curve.hidden) return;
      const int64_t from = std::max(r.start, pass_.full ? shownFrom : fc.FirstFrame(first) - 1);
      const Ends e =
          DrawRow(t, r, LayerColour(l.colour), lastColumn, from, fc, leftColumn, key, layer);
      drawnNewest_[static_cast<size_t>(r.curve.slot)] = r.Newest();
      if (!e.any) return;
      const QPoint firstPoint(plot.left + e.firstX, kGraphMargin + e.firstY);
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

}  // namespace fbg::ui
