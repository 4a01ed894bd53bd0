/*
 * Reduces each column's frames to their first, lowest, highest and last value. It reads the whole
 * clamped span into scratch once, then summarises each column's slice of it.
 */
#include "ui/graph/sample_source.h"

#include <algorithm>

#include "ui/graph/column_summary.h"

namespace fbg::ui {

void SampleSource::ReduceColumns(const int64_t* starts, int n, FrameColumn* out,
                                 std::vector<float>& scratch) const {
  if (n <= 0) return;
  const int64_t first = FirstFrame();
  const int64_t end = EndFrame();
  // Starts are clamped to the row, so a column wholly outside it gets count 0. For example, with
  // row 10..20 and starts {5, 12, 25}, the two columns hold 2 and 8 frames.
  auto clamp = [&](int64_t f) { return std::clamp(f, first, end); };
  const int64_t from = clamp(starts[0]);
  const int64_t to = clamp(starts[n]);
  scratch.resize(static_cast<size_t>(std::max<int64_t>(to - from, 0)));
  if (to > from) Read(from, to, scratch.data());
  for (int k = 0; k < n; ++k) {
    const int begin = static_cast<int>(clamp(starts[k]) - from);
    const int stop = static_cast<int>(clamp(starts[k + 1]) - from);
    FrameColumn& c = out[k];
    c.count = std::max(stop - begin, 0);
    c.nan = false;
    if (c.count == 0) continue;
    const ColumnSummary s = Summarise(scratch.data(), begin, stop, &c.nan);
    c.first = s.first;
    c.lo = s.lo;
    c.hi = s.hi;
    c.last = s.last;
  }
}

}  // namespace fbg::ui
