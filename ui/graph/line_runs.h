#pragma once
// The graph's one way to set the pixels of a line across columns: per
// column the run of rows between the line's heights at the column's edges,
// so that neighbouring columns touch. Pure arithmetic; the live strip's
// layer and the images of whole pictures both draw their joins with it.

#include <algorithm>
#include <array>
#include <cstdint>

namespace fbg::ui {
namespace line_runs_detail {

// n / d for lines of up to this many columns by a multiplication with a
// reciprocal from a table: ceil(2^64 / d) times n, its upper 64 bits, is
// n / d exactly for every 32-bit n (d >= 2).
inline constexpr int kTabledColumns = 256;
inline constexpr auto kReciprocals = [] {
  std::array<uint64_t, kTabledColumns + 1> r{};
  for (int d = 2; d <= kTabledColumns; ++d) r[d] = UINT64_MAX / static_cast<uint64_t>(d) + 1;
  return r;
}();

inline uint32_t Quotient(uint32_t n, int d) {
  if (d == 1) return n;
  return static_cast<uint32_t>((static_cast<unsigned __int128>(kReciprocals[d]) * n) >> 64);
}

}  // namespace line_runs_detail

// Calls run(x, y0, y1) for each column x of from .. to (within x0 .. x1) of
// the line from (x0, y0) to (x1, y1), x0 < x1; the run's ends in any order.
template <typename Run>
[[gnu::always_inline]] inline void ForEachLineRun(int x0, int y0, int x1, int y1, int from, int to,
                                                  Run run) {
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
  // are many and short), by a multiplication where it spans few columns.
  int64_t stepQ, stepR;
  if (ady < (int64_t{1} << 30) && dx <= line_runs_detail::kTabledColumns) {
    const auto q = line_runs_detail::Quotient(static_cast<uint32_t>(ady), static_cast<int>(dx));
    stepQ = q;
    stepR = 2 * (ady - static_cast<int64_t>(q) * dx);
  } else if (ady < (int64_t{1} << 30) && dx < (int64_t{1} << 29)) {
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
