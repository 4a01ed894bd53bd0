/*
 * Takes the pixels of a writable 32-bit image. Also works out, once per row stride, where each
 * short segment's pixels lie from its start, so ShortSegments::Draw needs only three writes.
 */
#include "ui/graph/segment_raster.h"

namespace fbg::ui {

PixelTarget PixelTarget::Of(QImage& image) {
  PixelTarget t;
  if (image.format() != QImage::Format_RGB32 &&
      image.format() != QImage::Format_ARGB32_Premultiplied) {
    return t;
  }
  t.bits = image.bits();
  t.stride = image.bytesPerLine();
  t.w = image.width();
  t.h = image.height();
  return t;
}

ShortSegments::ShortSegments(qsizetype strideBytes) : stride_(strideBytes) {
  const qsizetype pixelsPerRow = strideBytes / static_cast<qsizetype>(sizeof(QRgb));
  for (int i = 0; i < kSpan; ++i) {
    for (int j = 0; j < kSpan; ++j) {
      qsizetype* o = offsets_[i][j];
      int k = 0;
      segment_detail::ForEachPixel(QPoint(0, 0), QPoint(i - kReach, j - kReach),
                                   [&](int x, int y) { o[k++] = y * pixelsPerRow + x; });
      // A segment with fewer than three pixels repeats its first offset, so the extra writes land
      // on a pixel already set.
      for (; k < kMostPixels; ++k) o[k] = o[0];
    }
  }
}

}  // namespace fbg::ui
