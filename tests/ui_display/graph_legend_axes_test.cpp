// The legend names only drawn curves and stays beside the plot whatever
// their number; no two axis labels overlap; the X labels count samples in
// every mode.

#include <gtest/gtest.h>

#include <QFontMetrics>

#include "tests/ui_display/display_fixture.h"
#include "ui/graph/graph_axes.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_legend.h"
#include "ui/graph/graph_render.h"
#include "ui/graph/graph_style.h"

namespace fbg::ui::test {
namespace {

constexpr int kW = 660;
constexpr int kH = 260;  // X axis at y = 230

class LegendAxes : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    T().modes.TrendDivisor.store(16);
    O().GraphYMin = 0;
    O().GraphYMax = 200;
  }
  void Render(int w = kW, int h = kH) {
    image_ = QImage(w, h, QImage::Format_RGB32);
    RenderGraph(image_, T(), O());
  }
  int Count(const QRect& r, const QColor& c) const {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) n += image_.pixelColor(x, y) == c;
    }
    return n;
  }
  QImage image_;
};

TEST_F(LegendAxes, AManualRangeThatHidesCurvesLeavesThemOutOfTheLegend) {
  // Ten sensors, only the even ones inside 0..200.
  for (int s = 0; s < 10; ++s)
    AddSensor(0, s, std::vector<float>(40, s % 2 ? 900.0f : 50.0f + 10 * s));
  Render();
  const int lineWidth = QFontMetrics(GraphFont()).horizontalAdvance(QStringLiteral("CH:32 S:30"));
  const LegendLayout l = LayOutLegend(5, kW, kH, lineWidth);
  EXPECT_EQ(l.shown, 5);
  EXPECT_EQ(l.leftOut, 0);
  // Five lines in the four colours in turn; the sixth place is empty.
  const QColor colours[] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 0, 0),
                            QColor(0, 255, 0), QColor(255, 0, 0)};
  for (int k = 0; k < 5; ++k) EXPECT_GT(Count(l.Line(k, kW), colours[k]), 0) << k;
  EXPECT_EQ(Count(l.Line(5, kW), QColor(255, 0, 0)) + Count(l.Line(5, kW), QColor(0, 0, 0)), 0);
}

TEST_F(LegendAxes, NineHundredSixtyCurvesFillColumnsBesideThePlotAndCountTheRest) {
  for (int c = 0; c < kChannelCount; ++c) {
    for (int s = 0; s < kSensorsPerChannel; ++s) AddSensor(c, s, {100.0f, 100.0f});
  }
  const int lineWidth = QFontMetrics(GraphFont()).horizontalAdvance(QStringLiteral("CH:32 S:30"));
  for (QSize size : {QSize(kW, kH), QSize(1200, 400), QSize(300, 120)}) {
    const LegendLayout l = LayOutLegend(960, size.width(), size.height(), lineWidth);
    ASSERT_GT(l.shown, 0) << size.width();
    EXPECT_EQ(l.shown + l.leftOut, 960);
    EXPECT_GT(l.leftOut, 0);
    for (int k = 0; k <= l.shown; ++k) {
      const QRect r = l.Line(k, size.width());
      // On the picture, above the X axis and its labels.
      EXPECT_GE(r.left(), 0) << size.width() << " line " << k;
      EXPECT_LE(r.right(), size.width()) << size.width() << " line " << k;
      EXPECT_LE(r.bottom(), AxisY(size.height())) << size.width() << " line " << k;
    }
    Render(size.width(), size.height());
    // No legend colour below the X axis (its labels are black, and so is a
    // third of the legend: look for the other three).
    const QRect below(0, AxisY(size.height()) + 1, size.width(),
                      size.height() - AxisY(size.height()) - 1);
    for (QColor c : {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0)}) {
      EXPECT_EQ(Count(below, c), 0) << size.width();
    }
  }
}

TEST(AxisLabels, XLabelsNeverOverlapEachOtherOrTheSpanLabel) {
  const QFontMetrics fm(GraphFont());
  for (int w : {200, 400, 660, 1000, 1300, 2500}) {
    for (int span : {0, 110, 768, 12288, 99999}) {
      const std::vector<QRect> rects = XLabelRects(fm, w, kH, span);
      ASSERT_FALSE(rects.empty());
      for (size_t a = 0; a < rects.size(); ++a) {
        EXPECT_GE(rects[a].left(), 0);
        for (size_t b = a + 1; b < rects.size(); ++b) {
          EXPECT_FALSE(rects[a].intersects(rects[b])) << w << " " << span << ": " << a << "/" << b;
        }
      }
      // Y labels sit above the X axis, X labels below it.
      EXPECT_GT(rects.front().top(), AxisY(kH));
    }
  }
}

TEST_F(LegendAxes, SingleSensorLabelsCountTheSamplesAcrossThePlot) {
  T().modes.TrendDivisor.store(1);
  AddSensor(2, 3, std::vector<float>(20, 100.0f));
  O().SingleSensorMode = true;
  O().SelectedChannel = 2;
  O().SelectedSensor = 3;
  O().GraphXSpan = 0;
  Render();
  EXPECT_EQ(O().GraphXSpan, T().TrendRowLengthNow());
  // Labels along X are not all "0": the last major tick reads about the span.
  EXPECT_EQ(XTickLabelValue(O().GraphXSpan, 300), 12047);
}

TEST_F(LegendAxes, WavelengthsCarryTheirUnitAndStandClearOfTheAxis) {
  AddSensor(0, 0, std::vector<float>(40, 100.0f));
  Render();
  // The top label "200.00 pm" reaches further right than "200.00" alone.
  const QFontMetrics fm(GraphFont());
  const int plain = fm.horizontalAdvance(QStringLiteral("200.00"));
  const int top = YTickPosition(kYTickCount, kH) - kYLabelRise;
  const QRect unit(plain + 2, top, fm.horizontalAdvance(QStringLiteral(" pm")), fm.height());
  EXPECT_GT(Count(unit, QColor(0, 0, 0)), 0);
  // Spectra have no unit.
  T().modes.DeviceMode.store(kSpectrumMode);
  Render();
  EXPECT_EQ(Count(unit, QColor(0, 0, 0)), 0);
}

}  // namespace
}  // namespace fbg::ui::test
