#pragma once
// Curve segments written straight into the image, pixel for pixel as the
// raster engine draws a one-pixel cosmetic line without antialiasing (both
// ends included): a pass draws up to millions of short segments, and the
// painter's per-line setup costs more than the few pixels each one sets.
// Segments with an end outside the picture are left to the painter, whose
// clipping changes the rounding of the clipped end.
//
// Pure (an image's pixels and points), one thread per image.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace fbg::ui {

// The pixels of a 32-bit image, taken once per pass.
struct PixelTarget {
  uchar* bits = nullptr;  // null: the image's format cannot be written here
  qsizetype stride = 0;
  int w = 0;
  int h = 0;

  // Format_RGB32 and Format_ARGB32_Premultiplied are writable; any other
  // format gives a target with null bits.
  static PixelTarget Of(QImage& image);
  QRgb* Row(int y) const { return reinterpret_cast<QRgb*>(bits + y * stride); }
  bool Inside(QPoint p) const { return p.x() >= 0 && p.x() < w && p.y() >= 0 && p.y() < h; }
};

namespace segment_detail {

// The raster engine steps along the longer axis one pixel at a time and
// carries the other coordinate in 16.16 fixed point. Its slope is the exact
// quotient truncated toward zero; the square cap moves the start half a pixel
// back along the line, and the first sample is taken half a step further for
// a rising slope only. Integer end points make every 26.6 term below exact.
inline constexpr int kFixedOne = 1 << 16;

// Most segments of a reduced curve join neighbouring columns: a minor step of
// one pixel over a run of n. Their slope 1/n comes from this table instead of
// a division.
inline constexpr int kUnitSlopeRuns = 1024;
inline constexpr std::array<int, kUnitSlopeRuns> kUnitSlopes = [] {
  std::array<int, kUnitSlopeRuns> slopes{};
  for (int n = 1; n < kUnitSlopeRuns; ++n) slopes[n] = kFixedOne / n;
  return slopes;
}();

inline int Slope(int dMinor, int n) {
  if (n < kUnitSlopeRuns) {
    if (dMinor == 1) return kUnitSlopes[n];
    if (dMinor == -1) return -kUnitSlopes[n];
  }
  return static_cast<int>((static_cast<int64_t>(dMinor) * kFixedOne) / n);
}

// Pixels from major coordinate m0 to m1 (m0 <= m1), the minor coordinate
// starting at minor0 and moving by dMinor over the run; put(major, minor)
// sets one pixel. Only the pixels whose major coordinate lies in from .. to
// are put: the same pixels the whole run sets there, so a clipped segment
// keeps the rounding of the segment it is part of.
template <typename Put>
inline void RunPart(int m0, int m1, int minor0, int dMinor, int from, int to, Put put) {
  const int n = m1 - m0;
  const int inc = Slope(dMinor, n);
  int64_t f = static_cast<int64_t>(minor0) * kFixedOne - (inc >> 1);
  f += ((inc > 0 ? 64 : 32) * static_cast<int64_t>(inc)) >> 6;
  const int first = std::max(m0, from);
  const int last = std::min(m1, to);
  f += static_cast<int64_t>(first - m0) * inc;
  for (int m = first; m <= last; ++m, f += inc) put(m, static_cast<int>(f >> 16));
}

template <typename Put>
inline void Run(int m0, int m1, int minor0, int dMinor, Put put) {
  RunPart(m0, m1, minor0, dMinor, m0, m1, put);
}

// Every pixel of segment a-b, put(x, y) once each, as DrawSegment sets them.
template <typename Put>
inline void ForEachPixel(QPoint a, QPoint b, Put put) {
  const int dx = b.x() - a.x();
  const int dy = b.y() - a.y();
  if (dx == 0 && dy == 0) {
    put(a.x(), a.y());
  } else if ((dx < 0 ? -dx : dx) < (dy < 0 ? -dy : dy)) {
    if (dy < 0) std::swap(a, b);
    Run(a.y(), b.y(), a.x(), b.x() - a.x(), [&](int y, int x) { put(x, y); });
  } else {
    if (dx < 0) std::swap(a, b);
    Run(a.x(), b.x(), a.y(), b.y() - a.y(), put);
  }
}

}  // namespace segment_detail

// Draws segment a-b in an opaque colour when both ends lie inside the picture
// and returns true; returns false (drawing nothing) otherwise. A segment of
// one point sets that pixel. target.bits must not be null. Inline: curves
// call it once per segment, millions of times a pass.
inline bool DrawSegment(const PixelTarget& t, QPoint a, QPoint b, QRgb colour) {
  if (!t.Inside(a) || !t.Inside(b)) return false;
  const int dx = b.x() - a.x();
  const int dy = b.y() - a.y();
  if (dx == 0) {
    const int y0 = std::min(a.y(), b.y());
    const int y1 = std::max(a.y(), b.y());
    for (int y = y0; y <= y1; ++y) t.Row(y)[a.x()] = colour;
    return true;
  }
  if (dy == 0) {
    QRgb* row = t.Row(a.y());
    std::fill(row + std::min(a.x(), b.x()), row + std::max(a.x(), b.x()) + 1, colour);
    return true;
  }
  const int adx = dx < 0 ? -dx : dx;
  const int ady = dy < 0 ? -dy : dy;
  if (adx < ady) {
    // Mostly vertical: walked from top to bottom.
    if (dy < 0) std::swap(a, b);
    segment_detail::Run(a.y(), b.y(), a.x(), b.x() - a.x(),
                        [&](int y, int x) { t.Row(y)[x] = colour; });
  } else {
    // Mostly horizontal (a diagonal too): walked from left to right.
    if (dx < 0) std::swap(a, b);
    segment_detail::Run(a.x(), b.x(), a.y(), b.y() - a.y(),
                        [&](int x, int y) { t.Row(y)[x] = colour; });
  }
  return true;
}

// The pixels of segment a-b that DrawSegment would set in a picture without
// edges and that lie inside clip, which must lie inside the target. For
// curves of a zoomed view that enter or leave its plot: the part inside is
// the same whichever way the curve is drawn. Ends may lie anywhere within
// +-2^29 pixels.
inline void DrawSegmentClipped(const PixelTarget& t, QPoint a, QPoint b, QRgb colour,
                               const QRect& clip) {
  if (std::max(a.x(), b.x()) < clip.left() || std::min(a.x(), b.x()) > clip.right() ||
      std::max(a.y(), b.y()) < clip.top() || std::min(a.y(), b.y()) > clip.bottom()) {
    return;
  }
  const int dx = b.x() - a.x();
  const int dy = b.y() - a.y();
  if (dx == 0 && dy == 0) {
    t.Row(a.y())[a.x()] = colour;  // inside: the box test above let it through
    return;
  }
  const int adx = dx < 0 ? -dx : dx;
  const int ady = dy < 0 ? -dy : dy;
  if (adx < ady) {
    if (dy < 0) std::swap(a, b);
    segment_detail::RunPart(a.y(), b.y(), a.x(), b.x() - a.x(), clip.top(), clip.bottom(),
                            [&](int y, int x) {
                              if (x >= clip.left() && x <= clip.right()) t.Row(y)[x] = colour;
                            });
  } else {
    if (dx < 0) std::swap(a, b);
    segment_detail::RunPart(a.x(), b.x(), a.y(), b.y() - a.y(), clip.left(), clip.right(),
                            [&](int x, int y) {
                              if (y >= clip.top() && y <= clip.bottom()) t.Row(y)[x] = colour;
                            });
  }
}

// Segments reaching at most two pixels either way, the steps of a curve with
// about one sample per column, by the hundred thousand in a pass. Their
// pixels are looked up once per image (offsets for its row stride) and set
// with three writes, a pixel repeated when there are fewer: no branch on the
// segment's shape.
class ShortSegments {
 public:
  static constexpr int kReach = 2;
  // For images whose rows are strideBytes apart.
  explicit ShortSegments(qsizetype strideBytes);
  qsizetype Stride() const { return stride_; }

  // Draws a-b and returns true when b - a is within reach and both ends lie
  // inside the picture; otherwise returns false, drawing nothing. The
  // target's stride must be the one given to the constructor.
  bool Draw(const PixelTarget& target, QPoint a, QPoint b, QRgb colour) const {
    const unsigned i = static_cast<unsigned>(b.x() - a.x() + kReach);
    const unsigned j = static_cast<unsigned>(b.y() - a.y() + kReach);
    if (i > 2 * kReach || j > 2 * kReach || !target.Inside(a) || !target.Inside(b)) return false;
    QRgb* p = target.Row(a.y()) + a.x();
    const qsizetype* o = offsets_[i][j];
    p[o[0]] = colour;
    p[o[1]] = colour;
    p[o[2]] = colour;
    return true;
  }

 private:
  static constexpr int kSpan = 2 * kReach + 1;
  static constexpr int kMostPixels = kReach + 1;
  qsizetype stride_;
  qsizetype offsets_[kSpan][kSpan][kMostPixels];
};

}  // namespace fbg::ui
