#pragma once
// Counting a picture's pixels, for the graph tests that check what was drawn
// (a curve's colour gone, more ink at twice the size).

#include <QImage>

namespace fbg::test {

// Pixels p of image (as RGB32) for which take(p) holds.
template <typename Take>
int CountPixels(const QImage& image, Take take) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  int n = 0;
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) n += take(rgb.pixel(x, y)) ? 1 : 0;
  }
  return n;
}

// Pixels of exactly this colour (alpha ignored).
inline int PixelsOf(const QImage& image, QRgb colour) {
  return CountPixels(image, [colour](QRgb p) { return (p & 0xffffff) == (colour & 0xffffff); });
}

}  // namespace fbg::test
