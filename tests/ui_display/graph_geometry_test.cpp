#include "ui/graph/graph_geometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace fbg::ui {
namespace {

// The plot of an area w wide with the least borders: 30 .. w - 30.
constexpr PlotArea Plain(int w) { return PlotBetween(w, kGraphMargin, kGraphMargin); }

TEST(GraphGeometry, PlotBetweenKeepsTheLeastBorders) {
  EXPECT_EQ(Plain(660), (PlotArea{30, 600}));
  EXPECT_EQ(PlotBetween(660, 0, 0), (PlotArea{30, 600}));
  EXPECT_EQ(PlotBetween(660, 72, 150), (PlotArea{72, 438}));
  EXPECT_EQ(PlotBetween(660, 72, 150).Right(), 510);
}

TEST(GraphGeometry, SampleToXUsesIntegerDivisionOverPlotWidth) {
  struct Case {
    int64_t i, d;
    PlotArea plot;
    int x;
  } cases[] = {
      {0, 12288, Plain(660), 30},       // sample 0 on the Y axis
      {12288, 12288, Plain(660), 630},  // one past the last sample: axis end
      {12287, 12288, Plain(660), 629},  // 600 * 12287 / 12288 = 599.95 -> 599
      {767, 768, Plain(660), 629},      // 600 * 767 / 768 = 599.2 -> 599
      {1, 3, Plain(660), 230},          // 600 / 3
      {5, 0, Plain(660), 30},           // no scale: on the axis, no division
      {4096, 4106, Plain(1000), 30 + 940 * 4096 / 4106},
      {0, 768, PlotBetween(660, 72, 150), 72},  // wide borders: the axis moves right
      {767, 768, PlotBetween(660, 72, 150), 72 + 438 * 767 / 768},
      {5, 0, PlotBetween(660, 72, 150), 72},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SampleToX(c.i, c.d, c.plot), c.x)
        << c.i << "/" << c.d << " plot " << c.plot.left << "+" << c.plot.width;
  }
}

TEST(GraphGeometry, ValueToYTruncatesTowardZeroAndPlacesTheRangeEnds) {
  const int h = 260;  // plot height 200, X axis at 230
  struct Case {
    float v, lo, hi;
    int y;
  } cases[] = {
      {1510000.0f, 1510000.0f, 1565000.0f, 230},  // GraphYMin on the X axis
      {1565000.0f, 1510000.0f, 1565000.0f, 30},   // GraphYMax 30 below the top
      {1537500.0f, 1510000.0f, 1565000.0f, 130},
      {1.0f, 0.0f, 3.0f, 230 - 66},    // 66.67 truncated
      {-1.0f, 0.0f, 3.0f, 230 + 66},   // -66.67 toward zero, not -67
      {5.0f, 0.0f, 1.0f, 230 - 1000},  // outside: beyond the top
      {1.0f, 3.0f, 0.0f, 230 - 133},   // reversed range still maps
      {7.0f, 7.0f, 7.0f, 230},         // empty range: on the X axis
      {9.0f, 7.0f, 7.0f, 230},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValueToY(c.v, c.lo, c.hi, h), c.y) << c.v << " in " << c.lo << ".." << c.hi;
  }
}

TEST(GraphGeometry, ValueToYStaysBoundedForHugeAndUndefinedValues) {
  EXPECT_EQ(ValueToY(std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, 260), 230);
  EXPECT_EQ(ValueToY(3e38f, 0.0f, 1.0f, 260), -kFarCoordinate);
  EXPECT_EQ(ValueToY(-3e38f, 0.0f, 1.0f, 260), kFarCoordinate);
  EXPECT_EQ(ValueToY(1e6f, 0.0f, 1.0f, 260), -kFarCoordinate);  // 2e8 pixels up
  EXPECT_EQ(ValueToY(1.0f, 0.0f, std::numeric_limits<float>::infinity(), 260), 230);
}

TEST(GraphGeometry, ValuesToYMapsABatchAsValueToYMapsEachValue) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::vector<float> values = {
      0.0f,        -0.0f,      1.0f,       0.5f,
      0.49999997f, 1e-30f,     -1e-30f,    3e38f,
      -3e38f,      kInf,       -kInf,      std::numeric_limits<float>::quiet_NaN(),
      1e6f,        -1e6f,      83886.08f,  -83886.08f,
      1550000.0f,  1510000.0f, 1565000.0f, 1537500.3f,
      1549999.9f,  123.456f,   -7.0f};
  struct Range {
    float lo, hi;
    int h;
  } ranges[] = {{0, 1, 260}, {1510000, 1565000, 260}, {-40, 80, 300},      {7, 7, 260},
                {1, 0, 260}, {0, kInf, 260},          {-3e38f, 3e38f, 80}, {0, 200, 20}};
  // Three rounds of the values, each at another offset, so that batches
  // long enough to be mapped eight at a time see every value in every lane.
  std::vector<float> batch;
  for (int round = 0; round < 3; ++round) {
    batch.insert(batch.end(), values.begin() + round, values.end());
    batch.insert(batch.end(), values.begin(), values.begin() + round);
  }
  for (const Range& r : ranges) {
    for (const int less : {0, kGraphMargin}) {
      // Every length 0..n, so the tail after whole groups is covered as well.
      for (size_t n = 0; n <= batch.size(); ++n) {
        std::vector<int> ys(n, -1);
        ValuesToY(batch.data(), ys.data(), static_cast<int>(n), r.lo, r.hi, r.h, less);
        for (size_t k = 0; k < n; ++k) {
          ASSERT_EQ(ys[k], ValueToY(batch[k], r.lo, r.hi, r.h) - less)
              << batch[k] << " in " << r.lo << ".." << r.hi << ", " << n << " at once";
        }
      }
    }
  }
}

TEST(GraphGeometry, TickSteps) {
  EXPECT_EQ(XTickStep(Plain(660)), 2);                  // 600 / 256
  EXPECT_EQ(XTickStep(Plain(571)), 1);                  // 511 / 256
  EXPECT_EQ(XTickStep(Plain(315)), 0);                  // too narrow: every tick on the axis
  EXPECT_EQ(XTickPosition(305, Plain(660)), 30 + 610);  // 306 steps overrun the 600-pixel axis
  EXPECT_EQ(XTickPosition(10, PlotBetween(660, 72, 150)), 72 + 10);  // 438 / 256 = 1
  EXPECT_EQ(YTickStep(260), 8);                                      // 200 / 25
  EXPECT_EQ(YTickPosition(25, 260), 30);
  EXPECT_EQ(YTickPosition(5, 260), 190);
}

TEST(GraphGeometry, TickLabels) {
  EXPECT_EQ(XTickLabelValue(12288, 0), 0);
  EXPECT_EQ(XTickLabelValue(12288, 10), 401);  // 122880 / 306 = 401.56
  EXPECT_EQ(XTickLabelValue(12288, 300), 12047);
  EXPECT_EQ(XTickLabelValue(0, 300), 0);
  EXPECT_FLOAT_EQ(YTickLabelValue(1510000.0f, 1565000.0f, 5), 1521000.0f);
  EXPECT_FLOAT_EQ(YTickLabelValue(0.0f, 4096.0f, 25), 4096.0f);
  EXPECT_STREQ(std::string(FixedText(YTickLabelValue(0.0f, 4096.0f, 5), 2).View()).c_str(),
               "819.20");
}

}  // namespace
}  // namespace fbg::ui
