/*
 * Exposes a QImage's bits, stride and size for direct writes in 32-bit RGB formats only; any other
 * format gives a null, zero-sized target.
 */
#include "ui/graph/pixel_target.h"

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

}  // namespace fbg::ui
