#include "ui/graph/column_raster.h"

#include <gtest/gtest.h>

#include <QImage>
#include <random>

#include "ui/graph/line_runs.h"

namespace fbg::ui {
namespace {

constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kBlue = 0xff0000ff;

// The raster's pixels the plain way: every step a join (the runs of the
// columns after the previous point, line_runs.h) and then the column's span,
// pixel by pixel, each pixel clipped on its own.
struct PlainSink {
  QImage& image;
  int left, top;
  QRect clip;
  void Span(int x, int y0, int y1) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
      if (clip.contains(left + x, top + y)) image.setPixel(left + x, top + y, kBlue);
    }
  }
  void Join(int px, int py, int x, int y) {
    ForEachLineRun(px + 1, py, x, y, px + 1, x, [&](int cx, int a, int b) { Span(cx, a, b); });
  }
  void Step(int px, int py, int x, int y, int lo, int hi) {
    JoinThenSpan(*this, px, py, x, y, lo, hi);
  }
};

// A curve of random columns: steps within a column, to the next one and
// across several; level joins; rows and columns beyond the clip on every
// side.
ReducedCurve RandomCurve(std::mt19937& rng, int columns, int rows) {
  ReducedCurve r;
  std::uniform_int_distribution<int> gap(0, 6);
  std::uniform_int_distribution<int> row(-15, rows + 15);
  std::uniform_int_distribution<int> level(0, 3);
  int x = -8;
  int last = row(rng);
  while (x <= columns + 8) {
    int lo = row(rng);
    int hi = row(rng);
    if (lo > hi) std::swap(lo, hi);
    // Often a level join and a one-row column, as a steady reading draws.
    if (level(rng) != 0) lo = hi = std::clamp(last, -15, rows + 15);
    std::uniform_int_distribution<int> inside(lo, hi);
    const int first = inside(rng);
    last = inside(rng);
    r.x.push_back(x);
    r.rows.insert(r.rows.end(), {first, lo, hi, last});
    ++r.n;
    x += gap(rng);
  }
  r.samples = 2;
  return r;
}

// The image sink sets each pixel of a step once, by the fast ways where it
// can (a join's last column and the span as one run, level joins filled as a
// row, pointer walks inside the clip): the same pixels as the plain raster,
// for curves crossing every edge of the clip.
TEST(ColumnRaster, AnImageGetsThePixelsOfThePlainJoinsAndSpans) {
  std::mt19937 rng(11);
  const QRect clips[] = {QRect(30, 30, 200, 120), QRect(0, 0, 260, 180), QRect(45, 50, 17, 9)};
  for (const QRect& clip : clips) {
    for (int round = 0; round < 60; ++round) {
      const ReducedCurve curve = RandomCurve(rng, clip.width() + 4, clip.height() + 4);
      const int left = 30;
      const int top = 30;
      QImage plain(260, 180, QImage::Format_RGB32);
      QImage fast(260, 180, QImage::Format_RGB32);
      plain.fill(kWhite);
      fast.fill(kWhite);
      PlainSink reference{plain, left, top, clip};
      RasterCurve(curve, reference);
      ImageSink sink(PixelTarget::Of(fast), left, top, clip, kBlue);
      RasterCurve(curve, sink);
      ASSERT_EQ(fast, plain) << "clip " << clip.x() << "," << clip.y() << " round " << round;
    }
  }
}

}  // namespace
}  // namespace fbg::ui
