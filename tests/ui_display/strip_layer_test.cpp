#include "ui/graph/strip_layer.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <random>
#include <vector>

namespace fbg::ui {
namespace {

constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kGrid = 0xffc0c0c0u;
constexpr uint32_t kOutside = 0xff123456u;  // the picture around the plot
constexpr uint32_t kAxis = 0xff000000u;

// The layer as plain pixels in picture columns, 0 where no curve lies,
// changed the way StripLayer is meant to change.
struct Model {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t& At(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
  void Reset(int columns, int rows) {
    w = columns;
    h = rows;
    px.assign(static_cast<size_t>(w) * h, 0);
  }
  void Scroll(int k) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) At(x, y) = x + k < w ? At(x + k, y) : 0;
    }
  }
  void Clear(int first, int last) {
    for (int y = 0; y < h; ++y) {
      for (int x = std::max(first, 0); x <= std::min(last, w - 1); ++x) At(x, y) = 0;
    }
  }
  void Span(int x, int y0, int y1, uint32_t colour) {
    for (int y = std::max(std::min(y0, y1), 0); y <= std::min(std::max(y0, y1), h - 1); ++y)
      At(x, y) = colour;
  }
};

// A ground as GraphPicture draws one: white, with grid lines across and
// down, one dotted row, and one row of noise (a run per pixel).
QImage Ground(QSize size, int left, int top, int seed) {
  QImage g(size, QImage::Format_RGB32);
  g.fill(kWhite);
  std::mt19937 random(static_cast<unsigned>(seed));
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(g.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      if ((x - left) % (17 + seed) == 0 || (y - top) % 11 == 5) row[x] = kGrid;
      if (y - top == 3 && x % 2 == 0) row[x] = kGrid;
      if (y - top == 8) row[x] = 0xff000000u | (random() & 0xffffffu);
    }
  }
  return g;
}

// Compose lays every curve pixel over the ground and keeps the ground
// elsewhere, the axis pixels above both, and nothing outside the plot
// changes: after drawing in several colours, scrolls across the ring's end,
// cleared columns, and a ground that changes from one compose to the next.
TEST(StripLayerCompose, CurvesOverTheGroundBelowTheAxesAcrossScrollsAndNewGrounds) {
  constexpr int kColumns = 101;  // not a whole number of 16-pixel groups
  constexpr int kRows = 23;
  constexpr int kLeft = 7;
  constexpr int kTop = 3;
  const QSize size(kLeft + kColumns + 9, kTop + kRows + 5);
  const std::vector<uint32_t> colours = {0xff0000ffu, 0xffff0000u, 0xff00a000u,
                                         0xff808000u, 0xff00ffffu, kWhite};
  StripLayer layer;
  Model model;
  layer.Reset(kColumns, kRows);
  model.Reset(kColumns, kRows);
  layer.SetClip(0, kColumns - 1);
  std::mt19937 random(7);
  QImage image(size, QImage::Format_RGB32);
  image.fill(kOutside);
  QImage expected = image;
  const QImage axes = Ground(size, kLeft, kTop, 0);
  QImage ground;
  std::vector<int> topPixels;
  const int stride = static_cast<int>(image.bytesPerLine() / 4);
  for (int x = kLeft; x < kLeft + kColumns; x += 9) topPixels.push_back((kTop + 4) * stride + x);

  for (int step = 0; step < 12; ++step) {
    SCOPED_TRACE(step);
    // Curves in every column, some columns left empty, long and short runs;
    // the lower rows only now and then, so they stay bare over several
    // composes, take curves, and are bare again once those scroll out.
    const int reach = step % 5 == 2 ? kRows + 6 : 12;
    for (int n = 0; n < 60; ++n) {
      const int x = static_cast<int>(random() % kColumns);
      const int y0 = static_cast<int>(random() % reach) - 3;
      const int y1 = static_cast<int>(random() % reach) - 3;
      const uint32_t colour = colours[random() % colours.size()];
      layer.Span(x, y0, y1, colour);
      model.Span(x, y0, y1, colour);
    }
    // A level curve along one row, in one colour across the plot, now and
    // then crossed by another.
    const int level = static_cast<int>(random() % kRows);
    const uint32_t levelColour = colours[static_cast<size_t>(step) % colours.size()];
    for (int x = 0; x < kColumns; ++x) {
      layer.Span(x, level, level, levelColour);
      model.Span(x, level, level, levelColour);
    }
    if (step % 2 == 0) {
      const uint32_t across = colours[static_cast<size_t>(step + 1) % colours.size()];
      layer.Span(40, level - 1, level + 1, across);
      model.Span(40, level - 1, level + 1, across);
    }
    const int k = static_cast<int>(random() % 60);
    layer.Scroll(k);
    model.Scroll(k);
    if (step % 3 == 1) {
      layer.ClearColumns(20, 30);
      model.Clear(20, 30);
    }
    // A new ground every few composes (as after a range change), once one
    // altered in place, the same one in between.
    if (step % 4 == 0) ground = Ground(size, kLeft, kTop, step / 4);
    if (step == 6) reinterpret_cast<uint32_t*>(ground.scanLine(kTop + 2))[kLeft + 40] = kAxis;
    // The picture changed by others between two composes (as the joins
    // drawn over it do): Compose writes the whole plot again.
    if (step == 7 || step == 10) {
      const qint64 before = image.cacheKey();
      {
        QPainter painter(&image);
        painter.setPen(QColor(0xff, 0x80, 0x00));
        painter.drawLine(kLeft, kTop + kRows - 1, kLeft + kColumns - 1, kTop + kRows - 2);
      }
      EXPECT_NE(image.cacheKey(), before);  // what Compose tells a changed picture by
    }
    if (step == 9) reinterpret_cast<uint32_t*>(image.scanLine(kTop + kRows - 3))[kLeft + 5] = 7;
    QImage axesAbove = axes;
    auto* above = reinterpret_cast<uint32_t*>(axesAbove.bits());
    for (int p : topPixels) above[p] = kAxis;
    layer.Compose(image, ground, axesAbove, kLeft, kTop, topPixels);

    for (int y = 0; y < size.height(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(expected.scanLine(y));
      const auto* under = reinterpret_cast<const uint32_t*>(ground.constScanLine(y));
      for (int x = 0; x < size.width(); ++x) {
        const int j = x - kLeft;
        const int i = y - kTop;
        if (j < 0 || j >= kColumns || i < 0 || i >= kRows) continue;
        const uint32_t curve = model.At(j, i);
        row[x] = curve != 0 ? curve : under[x];
      }
    }
    auto* want = reinterpret_cast<uint32_t*>(expected.bits());
    for (int p : topPixels) want[p] = kAxis;
    int differing = 0;
    for (int y = 0; y < size.height(); ++y) {
      const auto* got = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
      const auto* exp = reinterpret_cast<const uint32_t*>(expected.constScanLine(y));
      for (int x = 0; x < size.width(); ++x) {
        if (got[x] != exp[x] && differing++ < 3) {
          ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got[x] << " instead of "
                        << exp[x];
        }
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
}  // namespace fbg::ui
