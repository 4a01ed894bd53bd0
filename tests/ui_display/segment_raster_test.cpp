/*
 * Checks the direct pixel writers against QPainter. Differences paints one segment with QPainter
 * and the curves' pen, draws it again with DrawSegment or the ShortSegments table, and counts the
 * pixels that differ; the SegmentRaster tests drive it with short, long, edge and corner segments.
 * Further tests cover segments that leave the picture, DrawSegmentClipped against
 * segment_detail::ForEachPixel masked by the clip, and ForEachLineRun against an exact integer
 * formula for each column's top and bottom.
 */
#include "ui/graph/segment_raster.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <random>

#include "ui/graph/graph_style.h"
#include "ui/graph/line_runs.h"

namespace fbg::ui {
namespace {

// Opaque white background and opaque blue segment colour. The comparisons are exact, so the
// painter and the direct writers must store these same values.
constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kBlue = 0xff0000ff;

// Pixels of segment a-b drawn by the painter with the curves' pen and by
// DrawSegment (or by the short-segment table); the number that differ.
int Differences(QImage& painted, QImage& direct, QPoint a, QPoint b, bool shortTable = false) {
  // Both images are filled afresh so that pixels left over from the previous call cannot count as
  // differences.
  painted.fill(kWhite);
  direct.fill(kWhite);
  {
    QPainter p(&painted);
    // With antialiasing off the painter sets whole pixels in one colour, so an exact comparison
    // with the direct writers is possible.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(ThinPen(QColor(kBlue)));
    const QLine line(a, b);
    p.drawLines(&line, 1);
  }
  const PixelTarget target = PixelTarget::Of(direct);
  if (shortTable) {
    // The direct writers return false when they leave a segment to the painter. Here every segment
    // must be taken, or the comparison would only show an image still white.
    EXPECT_TRUE(ShortSegments(target.stride).Draw(target, a, b, kBlue));
  } else {
    EXPECT_TRUE(DrawSegment(target, a, b, kBlue));
  }
  int differing = 0;
  for (int y = 0; y < painted.height(); ++y) {
    const QRgb* pr = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
    const QRgb* dr = reinterpret_cast<const QRgb*>(direct.constScanLine(y));
    // The rows are compared through constScanLine, so the padding at the end of each line is not
    // compared.
    for (int x = 0; x < painted.width(); ++x) differing += pr[x] != dr[x];
  }
  return differing;
}

TEST(SegmentRaster, EveryShortSegmentSetsThePaintersPixels) {
  // The picture is 83 by 83 with its centre at (41, 41), so every end up to 40 pixels away, in any
  // direction, lands between 1 and 81 and stays inside.
  constexpr int kReach = 40;
  QImage painted(2 * kReach + 3, 2 * kReach + 3, QImage::Format_RGB32);
  QImage direct(painted.size(), QImage::Format_RGB32);
  const QPoint centre(kReach + 1, kReach + 1);
  for (int dy = -kReach; dy <= kReach; ++dy) {
    for (int dx = -kReach; dx <= kReach; ++dx) {
      ASSERT_EQ(Differences(painted, direct, centre, centre + QPoint(dx, dy)), 0)
          << dx << "," << dy;
    }
  }
}

TEST(SegmentRaster, ShortSegmentTableSetsThePaintersPixels) {
  constexpr int r = ShortSegments::kReach;
  // With 13 pixels per row the ShortSegments table is built for a stride that is not a power of
  // two or a multiple of the pixel groups.
  QImage painted(13, 9, QImage::Format_RGB32);  // rows of 13 pixels: an odd stride
  QImage direct(painted.size(), QImage::Format_RGB32);
  // The three start points are the middle and two points off centre. From each, every end within
  // kReach also stays inside the 13 by 9 picture.
  for (const QPoint& from : {QPoint(6, 4), QPoint(2, 2), QPoint(10, 6)}) {
    for (int dy = -r; dy <= r; ++dy) {
      for (int dx = -r; dx <= r; ++dx) {
        ASSERT_EQ(Differences(painted, direct, from, from + QPoint(dx, dy), true), 0)
            << dx << "," << dy;
      }
    }
  }
  const PixelTarget target = PixelTarget::Of(direct);
  const ShortSegments table(target.stride);
  // A step of three columns is beyond the table's reach, so Draw refuses it and leaves it to the
  // general path.
  EXPECT_FALSE(table.Draw(target, QPoint(6, 4), QPoint(9, 4), kBlue));   // beyond reach
  // An end one pixel left of the picture is refused even though it is within reach.
  EXPECT_FALSE(table.Draw(target, QPoint(0, 4), QPoint(-1, 4), kBlue));  // leaves the picture
}

TEST(SegmentRaster, LongSegmentsAcrossThePictureSetThePaintersPixels) {
  // The premultiplied ARGB format is drawn into directly as well, not only RGB32.
  QImage painted(1000, 260, QImage::Format_ARGB32_Premultiplied);
  QImage direct(painted.size(), QImage::Format_ARGB32_Premultiplied);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> x(0, painted.width() - 1);
  std::uniform_int_distribution<int> y(0, painted.height() - 1);
  for (int i = 0; i < 300; ++i) {
    const QPoint a(x(rng), y(rng));
    const QPoint b(x(rng), y(rng));
    ASSERT_EQ(Differences(painted, direct, a, b), 0)
        << a.x() << "," << a.y() << " " << b.x() << "," << b.y();
  }
  // Along the edges, corner to corner.
  const QPoint corners[] = {{0, 0}, {999, 0}, {999, 259}, {0, 259}};
  for (const QPoint& a : corners) {
    for (const QPoint& b : corners) EXPECT_EQ(Differences(painted, direct, a, b), 0);
  }
}

TEST(SegmentRaster, SegmentsLeavingThePictureAreLeftToThePainter) {
  QImage image(20, 10, QImage::Format_RGB32);
  image.fill(kWhite);
  const PixelTarget target = PixelTarget::Of(image);
  const QPoint outside[] = {{-1, 3}, {20, 3}, {5, -1}, {5, 10}};
  // Each segment from (5, 5) ends one pixel past a different edge. DrawSegment must refuse it and
  // leave the image untouched, which the loop below checks.
  for (const QPoint& p : outside) EXPECT_FALSE(DrawSegment(target, QPoint(5, 5), p, kBlue));
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) EXPECT_EQ(image.pixel(x, y), kWhite);
  }
  QImage indexed(20, 10, QImage::Format_Indexed8);
  // An indexed image has no 32-bit pixels to write, so PixelTarget::Of yields null bits.
  EXPECT_EQ(PixelTarget::Of(indexed).bits, nullptr);
}

TEST(SegmentRaster, ClippedSegmentsSetTheWholeSegmentsPixelsInsideTheClip) {
  QImage clipped(300, 200, QImage::Format_RGB32);
  QImage expected(clipped.size(), QImage::Format_RGB32);
  // The clip covers columns 30 to 250 and rows 30 to 170, inside the 300 by 200 picture.
  const QRect clip(30, 30, 221, 141);
  std::mt19937 rng(13);
  // Ends inside, near and far outside the clip, up to far outside the picture.
  std::uniform_int_distribution<int> near(-400, 700);
  // The far range reaches about a million pixels, used for x in one end out of four on average, so
  // that clipping must work on very long segments.
  std::uniform_int_distribution<int> far(-1 << 20, 1 << 20);
  std::uniform_int_distribution<int> pick(0, 3);
  for (int i = 0; i < 400; ++i) {
    auto end = [&] {
      return pick(rng) == 0 ? QPoint(far(rng), near(rng)) : QPoint(near(rng), near(rng));
    };
    const QPoint a = end();
    // Every 50th segment has both ends equal, a single point that may lie inside or outside the
    // clip.
    const QPoint b = i % 50 == 0 ? a : end();
    clipped.fill(kWhite);
    expected.fill(kWhite);
    DrawSegmentClipped(PixelTarget::Of(clipped), a, b, kBlue, clip);
    // The expectation is the unclipped segment's pixels kept only where they fall inside the clip.
    // Clipping must therefore change no pixel positions, only drop some.
    segment_detail::ForEachPixel(a, b, [&](int x, int y) {
      if (clip.contains(x, y)) expected.setPixel(x, y, kBlue);
    });
    ASSERT_EQ(clipped, expected) << a.x() << "," << a.y() << " " << b.x() << "," << b.y();
  }
  // Inside the clip it is DrawSegment.
  QImage direct(clipped.size(), QImage::Format_RGB32);
  direct.fill(kWhite);
  clipped.fill(kWhite);
  // Both ends lie inside the clip, so the clipped draw must equal DrawSegment pixel for pixel.
  ASSERT_TRUE(DrawSegment(PixelTarget::Of(direct), QPoint(40, 160), QPoint(230, 35), kBlue));
  DrawSegmentClipped(PixelTarget::Of(clipped), QPoint(40, 160), QPoint(230, 35), kBlue, clip);
  EXPECT_EQ(clipped, direct);
}

// The runs of a line carry their edges' heights from column to column; they
// are the heights y0 + dy (2k + 1) / (2 dx) rounded, halves away from y0,
// for steep and flat lines, either way, far ends included, and clipped.
TEST(LineRuns, EachColumnRunsBetweenTheRoundedHeightsAtItsEdges) {
  // The result is y0 plus dy(2k+1)/(2dx), rounded with halves away from zero in exact 64-bit
  // integers. For the line (0,0)-(1,5) with k = 0: num is 5, den is 2, and (10+2)/4 gives 3, so
  // 2.5 rounds to 3. Column 0 then runs from 0 to 3 and column 1 from 3 to 5.
  auto edge = [](int64_t y0, int64_t dx, int64_t dy, int64_t k) {
    const int64_t num = dy * (2 * k + 1);
    const int64_t den = 2 * dx;
    return y0 + (num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den)));
  };
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coordinate(-300, 300);
  struct Line {
    int x0, y0, x1, y1, from, to;
  };
  // Each entry gives the ends, then the window of columns from..to that the runs are clipped to,
  // which may reach past either end.
  std::vector<Line> lines = {{0, 0, 1, 5, -9, 9},
                             {0, 0, 4, 2, -9, 9},
                             {3, 10, 9, -7, 5, 7},
                             {0, 0, 2, 1, 0, 2},
                             {-1000000, 7, 5, 120, 0, 5},
                             {0, 0, 7, 1000000, -9, 9},
                             // Either side of the lines divided by a table's
                             // reciprocal, up to its largest quotients.
                             {0, -500000000, 256, 500000000, 250, 256},
                             {0, 500000000, 255, -500000000, 0, 3},
                             {0, 0, 257, 1000, 250, 257},
                             {0, 3, 256, 3, 0, 256}};
  for (int i = 0; i < 2000; ++i) {
    const int x0 = coordinate(rng);
    // Each random line runs left to right, one to 61 columns long. Its window's ends lie within 30
    // columns of the line's ends.
    const int x1 = x0 + 1 + std::abs(coordinate(rng)) / 5;
    lines.push_back({x0, coordinate(rng), x1, coordinate(rng), x0 + coordinate(rng) / 10,
                     x1 + coordinate(rng) / 10});
  }
  for (const Line& l : lines) {
    std::vector<int> got;
    ForEachLineRun(l.x0, l.y0, l.x1, l.y1, l.from, l.to, [&](int x, int top, int bottom) {
      got.insert(got.end(), {x, top, bottom});
    });
    std::vector<int> want;
    const int64_t dx = l.x1 - l.x0;
    const int64_t dy = l.y1 - l.y0;
    // Only the columns inside both the line and the window are expected. The first column starts
    // at y0 and the last ends exactly at y1, not at a rounded edge.
    for (int x = std::max(l.from, l.x0); x <= std::min(l.to, l.x1); ++x) {
      const int64_t k = x - l.x0;
      want.push_back(x);
      want.push_back(static_cast<int>(k == 0 ? l.y0 : edge(l.y0, dx, dy, k - 1)));
      want.push_back(static_cast<int>(x == l.x1 ? l.y1 : edge(l.y0, dx, dy, k)));
    }
    ASSERT_EQ(got, want) << l.x0 << "," << l.y0 << " " << l.x1 << "," << l.y1;
  }
}

}  // namespace
}  // namespace fbg::ui
