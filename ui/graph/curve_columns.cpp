#include "ui/graph/curve_columns.h"

#include <algorithm>
#include <climits>

#include "ui/graph/column_summary.h"
#include "ui/graph/graph_geometry.h"

namespace fbg::ui {
namespace {

// A sample left out of the drawing (outside the range, where such are skipped).
constexpr int kSkippedRow = INT_MIN;

// Up to this many samples per column on average, every sample is mapped
// and the rows are reduced; with more, the values are reduced and four of
// them mapped per column. The same rows either way; the number of values
// mapped decides which is cheaper.
constexpr int64_t kRowsFirstUpTo = 4;

bool Inside(float v, float ymin, float ymax) { return ymin <= v && v <= ymax; }

}  // namespace

int CurveColumns::SampleRows(const CurveSamples& c, int64_t from, int64_t to) {
  const int n = static_cast<int>(std::max<int64_t>(to - from, 0));
  values_.resize(static_cast<size_t>(n));
  rowsOf_.resize(static_cast<size_t>(n));
  if (n == 0) return 0;
  c.source->Read(from, to, values_.data());
  c.quantity.Convert(*c.tables, c.channel, c.sensor, values_.data(), n);
  ValuesToY(values_.data(), rowsOf_.data(), n, c.ymin, c.ymax, c.h, kGraphMargin);
  int* rows = rowsOf_.data();
  if (c.zeroOnAxis) {
    const float* v = values_.data();
    const int axis = AxisY(c.h) - kGraphMargin;
    for (int k = 0; k < n; ++k) {
      if (v[k] == 0.0f) rows[k] = axis;
    }
  }
  if (c.skipOutside) {
    const float* v = values_.data();
    for (int k = 0; k < n; ++k) {
      if (!Inside(v[k], c.ymin, c.ymax)) rows[k] = kSkippedRow;
    }
  }
  return n;
}

const ReducedCurve& CurveColumns::Reduce(const CurveSamples& c, const int64_t* starts, const int* x,
                                         int n, bool everySample) {
  ReducedCurve& out = out_;
  out.n = 0;
  out.samples = 0;
  out.firstSkipped = false;
  if (c.source == nullptr || n <= 0) return out;
  const int64_t first = c.source->FirstFrame();
  const int64_t end = c.source->EndFrame();
  auto clamp = [&](int64_t f) { return std::clamp(f, first, end); };
  const int64_t from = clamp(starts[0]);
  const int64_t to = clamp(starts[n]);
  if (from >= to) return out;

  if (everySample || to - from <= kRowsFirstUpTo * static_cast<int64_t>(n)) {
    // Few samples per column: every one mapped, the rows reduced per column.
    const int count = SampleRows(c, from, to);
    const int entries = everySample ? count : n;
    out.x.resize(static_cast<size_t>(entries));
    out.rows.resize(4 * static_cast<size_t>(entries));
    out.firstSkipped = rowsOf_[0] == kSkippedRow;
    const int* rows = rowsOf_.data();
    int* reduced = out.rows.data();
    // Locals: stores through the tables could be out's own fields for all
    // the compiler knows.
    int* xs = out.x.data();
    int m = 0;
    int drawn = 0;
    int k = 0;
    int begin = 0;
    for (int e = 0; e < entries; ++e) {
      int stop;
      if (everySample) {
        while (k + 1 < n && clamp(starts[k + 1]) - from <= begin) ++k;
        stop = begin + 1;
      } else {
        k = e;
        stop = static_cast<int>(clamp(starts[k + 1]) - from);
      }
      if (begin >= stop) continue;
      int* r = &reduced[4 * m];
      if (!c.skipOutside) {
        const ColumnSummaryOf<int> s = Summarise(rows, begin, stop);
        r[0] = s.first;
        r[1] = s.lo;
        r[2] = s.hi;
        r[3] = s.last;
        drawn += stop - begin;
      } else {
        bool any = false;
        for (int i = begin; i < stop; ++i) {
          const int y = rows[i];
          if (y == kSkippedRow) continue;
          if (!any) r[0] = r[1] = r[2] = y;
          any = true;
          r[1] = std::min(r[1], y);
          r[2] = std::max(r[2], y);
          r[3] = y;
          ++drawn;
        }
        if (!any) {
          begin = stop;
          continue;
        }
      }
      begin = stop;
      xs[m] = x[k];
      ++m;
    }
    out.n = m;
    out.samples = std::min(drawn, 2);
    return out;
  }

  columns_.resize(static_cast<size_t>(n));
  if (c.quantity.Stable()) {
    c.source->ReduceColumns(starts, n, columns_.data(), scratch_);
  } else {
    // Converted values have no kept reduction: convert, then reduce.
    scratch_.resize(static_cast<size_t>(to - from));
    c.source->Read(from, to, scratch_.data());
    c.quantity.Convert(*c.tables, c.channel, c.sensor, scratch_.data(),
                       static_cast<int>(to - from));
    for (int k = 0; k < n; ++k) {
      const int begin = static_cast<int>(clamp(starts[k]) - from);
      const int stop = static_cast<int>(clamp(starts[k + 1]) - from);
      FrameColumn& col = columns_[k];
      col.count = std::max(stop - begin, 0);
      col.nan = false;
      if (col.count == 0) continue;
      const ColumnSummary s = Summarise(scratch_.data(), begin, stop, &col.nan);
      col = FrameColumn{s.first, s.lo, s.hi, s.last, col.count, col.nan};
    }
  }

  out.x.resize(static_cast<size_t>(n));
  out.rows.resize(4 * static_cast<size_t>(n));
  fours_.resize(4 * static_cast<size_t>(n));
  exact_.resize(static_cast<size_t>(n));
  int samples = 0;
  int exactColumns = 0;
  bool firstSeen = false;
  for (int k = 0; k < n; ++k) {
    const FrameColumn& col = columns_[k];
    if (col.count == 0) continue;
    if (!firstSeen) {
      firstSeen = true;
      out.firstSkipped = c.skipOutside && !Inside(col.first, c.ymin, c.ymax);
    }
    float* four = &fours_[4 * static_cast<size_t>(out.n)];
    // A zero on the axis is no extreme of the mapping: such a column, too,
    // from its samples.
    const bool zero = c.zeroOnAxis && col.lo <= 0.0f && 0.0f <= col.hi;
    const bool whole =
        !col.nan && !zero && (!c.skipOutside || (c.ymin <= col.lo && col.hi <= c.ymax));
    if (whole) {
      four[0] = col.first;
      four[1] = col.lo;
      four[2] = col.hi;
      four[3] = col.last;
      samples += col.count;
      exact_[out.n] = 0;
    } else {
      // NaN (a row of its own) or values left out: the column from its
      // samples one by one.
      const int m = SampleRows(c, clamp(starts[k]), clamp(starts[k + 1]));
      int r[4] = {0, INT_MAX, INT_MIN, 0};
      int drawn = 0;
      for (int i = 0; i < m; ++i) {
        const int y = rowsOf_[i];
        if (y == kSkippedRow) continue;
        if (drawn++ == 0) r[0] = y;
        r[1] = std::min(r[1], y);
        r[2] = std::max(r[2], y);
        r[3] = y;
      }
      if (drawn == 0) continue;
      samples += drawn;
      std::fill_n(four, 4, 0.0f);
      std::copy_n(r, 4, &out.rows[4 * static_cast<size_t>(out.n)]);
      exact_[out.n] = 1;
      ++exactColumns;
    }
    out.x[out.n] = x[k];
    ++out.n;
  }
  out.samples = std::min(samples, 2);
  // y is non-increasing in the value, so the extreme values give the
  // extreme rows: four values mapped per column.
  if (exactColumns == 0) {
    ValuesToY(fours_.data(), out.rows.data(), 4 * out.n, c.ymin, c.ymax, c.h, kGraphMargin);
    return out;
  }
  std::vector<int>& mapped = rowsOf_;
  mapped.resize(4 * static_cast<size_t>(out.n));
  ValuesToY(fours_.data(), mapped.data(), 4 * out.n, c.ymin, c.ymax, c.h, kGraphMargin);
  for (int k = 0; k < out.n; ++k) {
    if (exact_[k]) continue;
    for (int j = 0; j < 4; ++j) out.rows[4 * k + j] = mapped[4 * k + j];
  }
  return out;
}

}  // namespace fbg::ui
