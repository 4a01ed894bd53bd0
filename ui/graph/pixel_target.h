#pragma once
// An image's pixels as the curves' rasters write them (column_raster.h's
// ImageSink, the whole pictures' layers): its bits, row stride and size.
//
// Pure (an image's pixels), one thread per image.

#include <QImage>

namespace fbg::ui {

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

}  // namespace fbg::ui
