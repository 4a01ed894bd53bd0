#include "ui/graph/line_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace fbg::ui {
namespace {

// The runs of a line carry their edges' heights from column to column; they
// are the heights y0 + dy (2k + 1) / (2 dx) rounded, halves away from y0,
// for steep and flat lines, either way, far ends included, and clipped.
TEST(LineRuns, EachColumnRunsBetweenTheRoundedHeightsAtItsEdges) {
  auto edge = [](int64_t y0, int64_t dx, int64_t dy, int64_t k) {
    const int64_t num = dy * (2 * k + 1);
    const int64_t den = 2 * dx;
    return y0 + (num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den)));
  };
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coordinate(-300, 300);
  struct Line {
    int x0, y0, x1, y1, from, to;
  };
  std::vector<Line> lines = {{0, 0, 1, 5, -9, 9},
                             {0, 0, 4, 2, -9, 9},
                             {3, 10, 9, -7, 5, 7},
                             {0, 0, 2, 1, 0, 2},
                             {-1000000, 7, 5, 120, 0, 5},
                             {0, 0, 7, 1000000, -9, 9},
                             // Either side of the lines divided by a table's
                             // reciprocal, up to its largest quotients.
                             {0, -500000000, 256, 500000000, 250, 256},
                             {0, 500000000, 255, -500000000, 0, 3},
                             {0, 0, 257, 1000, 250, 257},
                             {0, 3, 256, 3, 0, 256}};
  for (int i = 0; i < 2000; ++i) {
    const int x0 = coordinate(rng);
    const int x1 = x0 + 1 + std::abs(coordinate(rng)) / 5;
    lines.push_back({x0, coordinate(rng), x1, coordinate(rng), x0 + coordinate(rng) / 10,
                     x1 + coordinate(rng) / 10});
  }
  for (const Line& l : lines) {
    std::vector<int> got;
    ForEachLineRun(l.x0, l.y0, l.x1, l.y1, l.from, l.to, [&](int x, int top, int bottom) {
      got.insert(got.end(), {x, top, bottom});
    });
    std::vector<int> want;
    const int64_t dx = l.x1 - l.x0;
    const int64_t dy = l.y1 - l.y0;
    for (int x = std::max(l.from, l.x0); x <= std::min(l.to, l.x1); ++x) {
      const int64_t k = x - l.x0;
      want.push_back(x);
      want.push_back(static_cast<int>(k == 0 ? l.y0 : edge(l.y0, dx, dy, k - 1)));
      want.push_back(static_cast<int>(x == l.x1 ? l.y1 : edge(l.y0, dx, dy, k)));
    }
    ASSERT_EQ(got, want) << l.x0 << "," << l.y0 << " " << l.x1 << "," << l.y1;
  }
}

}  // namespace
}  // namespace fbg::ui
