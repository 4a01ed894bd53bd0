#include "ui/graph/curve_columns.h"

#include <algorithm>
#include <climits>

#include "ui/graph/column_summary.h"
#include "ui/graph/graph_geometry.h"

namespace fbg::ui {
namespace {

// A sample left out of the drawing (outside the range, where such are skipped).
constexpr int kSkippedRow = INT_MIN;

bool Inside(float v, float ymin, float ymax) { return ymin <= v && v <= ymax; }

}  // namespace

int CurveColumns::SampleRows(const CurveSamples& c, int64_t from, int64_t to) {
  const int n = static_cast<int>(std::max<int64_t>(to - from, 0));
  values_.resize(static_cast<size_t>(n));
  rowsOf_.resize(static_cast<size_t>(n));
  if (n == 0) return 0;
  c.source->Read(from, to, values_.data());
  c.quantity.Convert(*c.tables, c.channel, c.sensor, values_.data(), n);
  ValuesToY(values_.data(), rowsOf_.data(), n, c.ymin, c.ymax, c.h);
  for (int k = 0; k < n; ++k) {
    rowsOf_[k] = c.skipOutside && !Inside(values_[k], c.ymin, c.ymax) ? kSkippedRow
                                                                      : rowsOf_[k] - kGraphMargin;
  }
  return n;
}

const ReducedCurve& CurveColumns::Reduce(const CurveSamples& c, const int64_t* starts,
                                         const int* x, int n, bool everySample) {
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

  if (everySample) {
    // Every sample its own entry, in the column its frames give it.
    const int count = SampleRows(c, from, to);
    out.x.resize(static_cast<size_t>(count));
    out.rows.resize(4 * static_cast<size_t>(count));
    out.firstSkipped = rowsOf_[0] == kSkippedRow;
    int k = 0;
    for (int i = 0; i < count; ++i) {
      const int64_t f = from + i;
      while (k + 1 < n && clamp(starts[k + 1]) <= f) ++k;
      const int y = rowsOf_[i];
      if (y == kSkippedRow) continue;
      out.x[out.n] = x[k];
      std::fill_n(&out.rows[4 * static_cast<size_t>(out.n)], 4, y);
      ++out.n;
    }
    out.samples = std::min(out.n, 2);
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
  bool firstSeen = false;
  for (int k = 0; k < n; ++k) {
    const FrameColumn& col = columns_[k];
    if (col.count == 0) continue;
    if (!firstSeen) {
      firstSeen = true;
      out.firstSkipped = c.skipOutside && !Inside(col.first, c.ymin, c.ymax);
    }
    float* four = &fours_[4 * static_cast<size_t>(out.n)];
    const bool whole = !col.nan && (!c.skipOutside || (c.ymin <= col.lo && col.hi <= c.ymax));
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
    }
    out.x[out.n] = x[k];
    ++out.n;
  }
  out.samples = std::min(samples, 2);
  // y is non-increasing in the value, so the extreme values give the
  // extreme rows: four values mapped per column.
  std::vector<int>& mapped = rowsOf_;
  mapped.resize(4 * static_cast<size_t>(out.n));
  ValuesToY(fours_.data(), mapped.data(), 4 * out.n, c.ymin, c.ymax, c.h);
  for (int k = 0; k < out.n; ++k) {
    if (exact_[k]) continue;
    for (int j = 0; j < 4; ++j) out.rows[4 * k + j] = mapped[4 * k + j] - kGraphMargin;
  }
  return out;
}

}  // namespace fbg::ui
