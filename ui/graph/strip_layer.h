#pragma once
// The kept curve layer of the live graph: one pixel per plot column and plot
// row, 0 where no curve lies, else the curve's colour (alpha set). Its
// columns form a ring, so scrolling the picture by k columns is moving the
// ring's origin, not moving pixels; a pass clears and draws only the columns
// it changes, and Compose lays the layer over the picture's ground (white
// and grid) below the axes and legend.
//
// Threads: one thread at a time (the view's: window thread).

#include <QImage>
#include <cstdint>
#include <vector>

namespace fbg::ui {

class StripLayer {
 public:
  // Empties the layer and gives it `columns` x `rows` pixels.
  void Reset(int columns, int rows);
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

  // The picture moves k columns to the left: column j shows what column
  // j + k showed; the k columns that enter at the right are empty.
  void Scroll(int k);
  // Columns first .. last (clipped to the layer) emptied.
  void ClearColumns(int first, int last);

  // Drawing is clipped to the columns clipFirst .. clipLast, so that a pass
  // writes only the columns it clears. Rows outside the layer are clipped.
  void SetClip(int clipFirst, int clipLast) {
    clipFirst_ = clipFirst;
    clipLast_ = clipLast;
  }
  // Pixels of rows y0 .. y1 (any order) of column x.
  void Span(int x, int y0, int y1, uint32_t colour);
  // The line from (x0, y0) to (x1, y1), x0 <= x1: per column the run of rows
  // between the line's heights at the column's edges, so that neighbouring
  // columns touch.
  void Line(int x0, int y0, int x1, int y1, uint32_t colour);

  // Writes the layer onto image at (left, top): every pixel that holds a
  // curve takes its colour, every other one the ground's (white and grid);
  // then the pixels listed in topPixels (offsets into the image's pixels, as
  // y * stride / 4 + x) take the finished layer's (axes), as they lie above
  // the curves. image, ground and axes are Format_RGB32 pictures of one size.
  void Compose(QImage& image, const QImage& ground, const QImage& axes, int left, int top,
               const std::vector<int>& topPixels) const;

 private:
  uint32_t* Column(int x) { return pixels_.data() + Place(x); }
  int Place(int x) const {
    const int p = origin_ + x;
    return p >= columns_ ? p - columns_ : p;
  }

  std::vector<uint32_t> pixels_;  // row-major, rows_ x columns_
  int columns_ = 0;
  int rows_ = 0;
  int origin_ = 0;  // where column 0 lies in each row
  int clipFirst_ = 0;
  int clipLast_ = -1;
};

}  // namespace fbg::ui
