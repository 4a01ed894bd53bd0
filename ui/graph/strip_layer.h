#pragma once
// The kept curve layer of the live graph: one pixel per plot column and plot
// row, empty where no curve lies, else the curve's colour. Its columns form a
// ring, so scrolling the picture by k columns is moving the ring's origin,
// not moving pixels; a pass clears and draws only the columns it changes,
// and Compose lays the layer over the picture's ground (white and grid)
// below the axes and legend.
//
// Compose runs on every pass over the whole plot, so what it reads is kept
// small: a pixel of the layer is one byte, an index into the few colours
// drawn (0: empty), and the ground is read once per ground picture into runs
// of one colour per row (white between the grid lines), so a pass reads a
// byte a pixel and writes the picture.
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

  // The colour of column x, row y (within the layer), 0 where no curve lies:
  // for a picture drawn whole from a layer, where a Compose would not pay.
  uint32_t At(int x, int y) const {
    const uint8_t index = pixels_[static_cast<size_t>(y) * columns_ + Place(x)];
    return index != 0 ? palette_[index] : 0;
  }

  // Writes the layer onto image at (left, top): every pixel that holds a
  // curve takes its colour, every other one the ground's (white and grid);
  // then the pixels listed in topPixels (offsets into the image's pixels, as
  // y * stride / 4 + x) take the finished layer's (axes), as they lie above
  // the curves. image, ground and axes are Format_RGB32 pictures of one size.
  void Compose(QImage& image, const QImage& ground, const QImage& axes, int left, int top,
               const std::vector<int>& topPixels) const;

  // The layer's rows the last Compose wrote, as runs in order: a row whose
  // pixels are as the picture already shows them (bare ground before and
  // still bare, or a curve that lies where it lay) is not written, and its
  // pixels in the picture are the same as before. Only the runs' pixels need
  // reaching the screen.
  struct RowRun {
    int first;
    int last;
  };
  const std::vector<RowRun>& WrittenRows() const { return written_; }

 private:
  uint8_t* Column(int x) { return pixels_.data() + Place(x); }
  int Place(int x) const {
    const int p = origin_ + x;
    return p >= columns_ ? p - columns_ : p;
  }
  // The palette index of colour, taken into the palette when new.
  uint8_t IndexOf(uint32_t colour);
  // The ground's runs for a Compose at (left, top), read again only when the
  // ground picture, its place or the layer's size changed.
  void TakeGround(const QImage& ground, int left, int top) const;
  // n pixels of one ground run: the layer's colour where it holds a curve,
  // else the run's colour. shown: the layer's pixels as the picture shows
  // them (known: true while the picture is untouched since), brought up to
  // date; pixels the picture already shows are not written. True when any
  // pixel was written.
  bool PaintRun(uint32_t* out, const uint8_t* layer, uint8_t* shown, int n, uint32_t ground,
                bool known) const;

  std::vector<uint8_t> pixels_;  // row-major, rows_ x columns_; palette indexes
  // Index 0 is the empty pixel. The curves use a handful of colours, so the
  // palette never fills; a colour past its end would share the last entry.
  static constexpr int kPaletteSize = 256;
  uint32_t palette_[kPaletteSize] = {};
  int paletteUsed_ = 1;
  uint32_t lastColour_ = 0;
  uint8_t lastIndex_ = 0;
  // The ground as runs: row y's runs are groundRuns_[groundRowStart_[y] ..
  // groundRowStart_[y + 1] - 1], each up to (not including) its end column.
  struct GroundRun {
    int end;
    uint32_t colour;
  };
  struct GroundKey {
    qint64 image = 0;
    int left = 0, top = 0, columns = 0, rows = 0;
    bool operator==(const GroundKey&) const = default;
  };
  mutable GroundKey groundKey_;
  mutable bool groundValid_ = false;
  mutable std::vector<GroundRun> groundRuns_;
  mutable std::vector<int> groundRowStart_;
  // The picture as the last Compose left it (its cacheKey, which any other
  // change to it alters) and which of its rows it left as bare ground: such
  // a row with no curve pixel now needs no writing.
  mutable bool composedValid_ = false;
  mutable qint64 composedImage_ = 0;
  mutable GroundKey composedGround_;
  mutable std::vector<uint8_t> composedBare_;
  // The layer's pixels in the picture's order as the last Compose wrote them.
  mutable std::vector<uint8_t> composedLayer_;
  mutable std::vector<RowRun> written_;
  int columns_ = 0;
  int rows_ = 0;
  int origin_ = 0;  // where column 0 lies in each row
  int clipFirst_ = 0;
  int clipLast_ = -1;
};

}  // namespace fbg::ui
