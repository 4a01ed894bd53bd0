#pragma once
// The live graph's columns bound to frames: column c holds the frames
// ceil(c * D / W) .. ceil((c + 1) * D / W) - 1, for D frames (the row length)
// across a plot of W columns. A frame stays in its column for good, so a
// picture of such columns only moves by whole columns as frames arrive, and
// what a completed column shows never changes. Pure arithmetic.

#include <cstdint>

namespace fbg::ui {

struct FrameColumns {
  int64_t frames = 1;   // D, above 0
  int64_t columns = 1;  // W, above 0

  // The column holding frame f: floor(f * W / D).
  int64_t ColumnOf(int64_t f) const { return FloorDiv(f * columns, frames); }
  // The first frame of column c: ceil(c * D / W).
  int64_t FirstFrame(int64_t c) const { return -FloorDiv(-c * frames, columns); }

  static int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
  }
};

}  // namespace fbg::ui
