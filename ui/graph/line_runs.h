#pragma once
// The graph's one way to set the pixels of a line across columns: per
// column the run of rows between the line's heights at the column's edges,
// so that neighbouring columns touch. Pure arithmetic; the live strip's
// layer and the images of whole pictures both draw their joins with it.

#include <algorithm>
#include <cstdint>

namespace fbg::ui {

// Calls run(x, y0, y1) for each column x of from .. to (within x0 .. x1) of
// the line from (x0, y0) to (x1, y1), x0 < x1; the run's ends in any order.
template <typename Run>
void ForEachLineRun(int x0, int y0, int x1, int y1, int from, int to, Run run) {
  const int64_t dx = static_cast<int64_t>(x1) - x0;
  const int64_t dy = static_cast<int64_t>(y1) - y0;
  // Height at the right edge of column x0 + k: y0 + dy * (2k + 1) / (2 dx),
  // rounded to the nearest row (halves away from y0).
  auto edge = [&](int64_t k) {
    const int64_t num = dy * (2 * k + 1);
    const int64_t den = 2 * dx;
    const int64_t q = num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
    return static_cast<int>(y0 + q);
  };
  from = std::max(from, x0);
  to = std::min(to, x1);
  for (int x = from; x <= to; ++x) {
    const int64_t k = static_cast<int64_t>(x) - x0;
    const int top = k == 0 ? y0 : edge(k - 1);
    const int bottom = x == x1 ? y1 : edge(k);
    run(x, top, bottom);
  }
}

}  // namespace fbg::ui
