#include "ui/graph/segment_raster.h"

#include <algorithm>
#include <cstdint>

namespace fbg::ui {

PixelTarget PixelTarget::Of(QImage& image) {
  PixelTarget t;
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied) {
    return t;
  }
  t.bits = image.bits();
  t.stride = image.bytesPerLine();
  t.w = image.width();
  t.h = image.height();
  return t;
}

bool DrawSimpleSegment(const PixelTarget& t, QPoint a, QPoint b, QRgb colour) {
  const int64_t dx = static_cast<int64_t>(b.x()) - a.x();
  const int64_t dy = static_cast<int64_t>(b.y()) - a.y();
  if (dx != 0 && dy != 0) {
    if (dx > 1 || dx < -1 || dy > 1 || dy < -1) return false;
    // A diagonal step sets its two end pixels only.
    for (const QPoint& p : {a, b}) {
      if (p.x() >= 0 && p.x() < t.w && p.y() >= 0 && p.y() < t.h) t.Row(p.y())[p.x()] = colour;
    }
    return true;
  }
  if (dy == 0) {
    const int y = a.y();
    if (y < 0 || y >= t.h) return true;
    const int x0 = std::max(std::min(a.x(), b.x()), 0);
    const int x1 = std::min(std::max(a.x(), b.x()), t.w - 1);
    if (x0 <= x1) std::fill(t.Row(y) + x0, t.Row(y) + x1 + 1, colour);
    return true;
  }
  const int x = a.x();
  if (x < 0 || x >= t.w) return true;
  const int y0 = std::max(std::min(a.y(), b.y()), 0);
  const int y1 = std::min(std::max(a.y(), b.y()), t.h - 1);
  for (int y = y0; y <= y1; ++y) t.Row(y)[x] = colour;
  return true;
}

}  // namespace fbg::ui
