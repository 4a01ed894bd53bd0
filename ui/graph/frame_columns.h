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

// Which frame columns a live picture of W columns shows of rows holding
// frames oldest .. newest, D frames across: the newest frame's column at the
// right end once the rows hold D frames, while they fill the picture
// standing still from the oldest frame on. The column of the oldest frame
// shown is left empty: its samples are partly gone from the rows, so what
// it showed would depend on when it was drawn.
struct FrameWindow {
  FrameColumns columns;
  int64_t shownFrom = 0;    // the oldest frame shown
  int64_t leftColumn = 0;   // the column at the plot's left
  int64_t firstColumn = 0;  // the first column drawn (the empty one skipped)
  int64_t lastColumn = 0;   // the column at the plot's right end

  static FrameWindow Live(int64_t oldest, int64_t newest, int64_t frames, int w) {
    FrameWindow v;
    v.columns = FrameColumns{frames, w > 0 ? w : 1};
    v.shownFrom = oldest > newest - frames + 1 ? oldest : newest - frames + 1;
    const int64_t empty = v.columns.ColumnOf(v.shownFrom);
    const int64_t byNewest = v.columns.ColumnOf(newest) - w + 1;
    v.leftColumn = empty > byNewest ? empty : byNewest;
    v.firstColumn = v.leftColumn > empty + 1 ? v.leftColumn : empty + 1;
    v.lastColumn = v.leftColumn + w - 1;
    return v;
  }
  // Samples numbered from 0 (spectra): sample i in column floor(i * W / D),
  // from the plot's left, every column drawn.
  static FrameWindow FromZero(int64_t frames, int w) {
    FrameWindow v;
    v.columns = FrameColumns{frames > 0 ? frames : 1, w > 0 ? w : 1};
    v.lastColumn = w - 1;
    return v;
  }
};

}  // namespace fbg::ui
