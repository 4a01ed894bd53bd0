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
  from = std::max(from, x0);
  to = std::min(to, x1);
  if (from > to) return;
  const int64_t dx = static_cast<int64_t>(x1) - x0;
  if (dx <= 0) {
    run(x0, y0, y1);
    return;
  }
  // Height at the right edge of column x0 + k: y0 + dy * (2k + 1) / (2 dx),
  // rounded to the nearest row, halves away from y0: y0 + sign * q(k) with
  // q(k) = floor((|dy| (2k + 1) + dx) / (2 dx)), carried from k to k + 1 as
  // a quotient and a remainder instead of a division per column.
  const int64_t dy = static_cast<int64_t>(y1) - y0;
  const int64_t sign = dy < 0 ? -1 : 1;
  const int64_t ady = dy < 0 ? -dy : dy;
  const int64_t den = 2 * dx;
  // One division per line, in 32 bits where the line fits (a curve's joins
  // are many and short).
  int64_t stepQ, stepR;
  if (ady < (int64_t{1} << 30) && dx < (int64_t{1} << 29)) {
    const auto twice = static_cast<uint32_t>(2 * ady);
    const auto by = static_cast<uint32_t>(den);
    stepQ = twice / by;
    stepR = twice % by;
  } else {
    stepQ = (2 * ady) / den;
    stepR = (2 * ady) % den;
  }
  int64_t k = static_cast<int64_t>(from) - x0;  // the column's k; q is edge(k - 1)'s
  int64_t q, r;
  if (k == 0) {
    // edge(-1) = floor((dx - |dy|) / (2 dx)) from the step alone: |dy| =
    // stepQ dx + h with h = stepR / 2 < dx.
    const int64_t m = stepQ / 2;
    const int64_t h = stepR / 2;
    if (stepQ % 2 == 0) {
      q = -m;
      r = dx - h;
    } else if (h == 0) {
      q = -m;
      r = 0;
    } else {
      q = -m - 1;
      r = den - h;
    }
  } else {
    const int64_t a = ady * (2 * (k - 1) + 1) + dx;
    q = a / den;  // a > 0 for k >= 1
    r = a - q * den;
  }
  for (int x = from; x <= to; ++x, ++k) {
    const int top = k == 0 ? y0 : static_cast<int>(y0 + sign * q);
    q += stepQ;
    r += stepR;
    if (r >= den) {
      r -= den;
      ++q;
    }
    const int bottom = x == x1 ? y1 : static_cast<int>(y0 + sign * q);
    run(x, top, bottom);
  }
}

}  // namespace fbg::ui
