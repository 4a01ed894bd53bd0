#pragma once
// Fast drawing of the segments a reduced curve consists of mostly: vertical
// and horizontal runs and single steps to a neighbouring pixel. The raster
// engine sets exactly the pixels from one end to the other, both included,
// for these (and clips them to the picture); writing those pixels straight
// into the image gives the same picture without the per-line cost of the
// painter. Every other segment is left to the painter.
//
// Pure (an image's pixels and points), one thread per image.

#include <QImage>
#include <QPoint>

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
};

// Draws segment a-b in an opaque colour if it is horizontal, vertical or a
// step to a neighbouring pixel, and returns true; returns false (drawing
// nothing) for any other segment. target.bits must not be null.
bool DrawSimpleSegment(const PixelTarget& target, QPoint a, QPoint b, QRgb colour);

}  // namespace fbg::ui
