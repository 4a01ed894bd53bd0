// The legend names only drawn curves and stands in columns right of the
// plot whatever their number; axis labels lie outside the plot and never
// overlap; the X labels count samples in every mode.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <algorithm>

#include "tests/ui_display/display_fixture.h"
#include "ui/graph/graph_axes.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_legend.h"
#include "ui/graph/graph_picture.h"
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
    plot_ = RenderGraph(image_, T(), O()).plot;
  }
  const PlotArea& Plot() const { return plot_; }
  int Count(const QRect& r, const QColor& c) const {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) n += image_.pixelColor(x, y) == c;
    }
    return n;
  }
  QImage image_;
  PlotArea plot_;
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

// The plot's pixels: from the Y axis to the X axis's arrow tip, from the
// top margin to the X axis.
QRect PlotRect(const PlotArea& plot, int h) {
  return QRect(plot.left, kGraphMargin, plot.width + 1, PlotHeight(h) + 1);
}

// The graph at the smallest window (1206 x 150 with the system font), on a
// narrow area of the least height, and at common sizes.
const QSize kAreaSizes[] = {QSize(kW, kH),   QSize(1206, 150), QSize(1200, 400),
                            QSize(300, 120), QSize(420, 150),  QSize(2500, 700)};

TEST_F(LegendAxes, NineHundredSixtyCurvesFillColumnsBesideThePlotAndCountTheRest) {
  for (int c = 0; c < kChannelCount; ++c) {
    for (int s = 0; s < kSensorsPerChannel; ++s) AddSensor(c, s, std::vector<float>(768, 100.0f));
  }
  const int lineWidth = QFontMetrics(GraphFont()).horizontalAdvance(QStringLiteral("CH:32 S:30"));
  for (QSize size : kAreaSizes) {
    const int w = size.width();
    const int h = size.height();
    const LegendLayout l = LayOutLegend(960, w, h, lineWidth);
    ASSERT_GT(l.shown, 0) << w;
    EXPECT_EQ(l.shown + l.leftOut, 960);
    EXPECT_GT(l.leftOut, 0);
    const PlotArea plot = GraphPlotArea(w, h, T(), O());
    // The legend takes no more than a quarter of the width (or its one
    // column, on a narrow area): the plot keeps the most of it.
    EXPECT_LE(w - plot.Right(), std::max(w / 4, LayOutLegend(1, w, h, lineWidth).Margin())) << w;
    EXPECT_GT(plot.width, w / 3) << w;
    for (int k = 0; k <= l.shown; ++k) {
      const QRect r = l.Line(k, w);
      // On the picture, right of the plot, above the X axis, its ticks and
      // its labels.
      EXPECT_GT(r.left(), plot.Right()) << w << " line " << k;
      EXPECT_LE(r.right(), w) << w << " line " << k;
      EXPECT_LT(r.bottom(), AxisY(h) - kXMajorTickLength) << w << " line " << k;
    }
    Render(w, h);
    // No legend colour below the X axis (its labels are black, and so is a
    // third of the legend: look for the other three).
    const QRect below(0, AxisY(h) + 1, w, h - AxisY(h) - 1);
    for (QColor c : {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0)}) {
      EXPECT_EQ(Count(below, c), 0) << w;
    }
    // Nothing covers the curves: the row they run along is drawn across the
    // whole plot, from the first sample to the last.
    const int y = ValueToY(100.0f, 0.0f, 200.0f, h);
    int white = 0;
    for (int x = plot.left + 1; x <= SampleToX(767, 768, plot); ++x) {
      white += image_.pixelColor(x, y) == QColor(Qt::white);
    }
    EXPECT_EQ(white, 0) << w;
    // Right of the plot: the first legend lines, red and blue.
    const QRect beside(plot.Right() + 1, 0, w - plot.Right() - 1, AxisY(h));
    for (QColor c : {QColor(255, 0, 0), QColor(0, 0, 255)}) {
      EXPECT_GT(Count(beside, c), 0) << w;
    }
  }
}

TEST_F(LegendAxes, LabelsAndLegendStayOffThePlotInEveryPass) {
  // Curves outside the range, so every black pixel is a label or the legend.
  for (int s = 0; s < 40; ++s) AddSensor(s % 4, s / 4, std::vector<float>(40, 1.0e9f));
  struct Range {
    float lo, hi;
    bool physical;
  } ranges[] = {
      {0, 200, false}, {1510000, 1565000, false}, {-9999999, 1542495, false}, {-40, 100, true}};
  for (const Range& range : ranges) {
    for (QSize size : kAreaSizes) {
      O().GraphYMin = range.lo;
      O().GraphYMax = range.hi;
      O().DrawPhysical = range.physical;
      Render(size.width(), size.height());
      const QRect inside = PlotRect(Plot(), size.height()).adjusted(1, 0, 0, -1);
      EXPECT_EQ(Count(inside, QColor(0, 0, 0)), 0)
          << range.lo << " " << size.width() << "x" << size.height();
    }
  }
}

TEST(AxisLabels, NoLabelOverlapsThePlotOrAnotherLabel) {
  const QFontMetrics fm(GraphFont());
  struct Range {
    float lo, hi;
    const char* unit;
  } ranges[] = {{0, 200, "pm"}, {1510000, 1565000, "pm"}, {-9999999, 1542495, "pm"}, {-40, 100, ""},
                {0, 4096, ""},  {0.001f, 0.002f, ""}};
  for (QSize size : kAreaSizes) {
    const int w = size.width();
    const int h = size.height();
    for (const Range& range : ranges) {
      const QString unit = QString::fromLatin1(range.unit);
      for (int legend : {0, 150}) {
        const PlotArea plot = PlotBetween(w, YLabelMargin(fm, range.lo, range.hi, unit), legend);
        const QRect plotRect = PlotRect(plot, h);
        std::vector<QRect> labels;
        const std::vector<QRect> yLabels = YLabelRects(fm, h, plot, range.lo, range.hi, unit);
        // The top label, with the unit, is always shown.
        EXPECT_FALSE(yLabels.back().isNull()) << w << "x" << h;
        for (const QRect& r : yLabels) {
          if (r.isNull()) continue;
          // Whole on the picture, left of the ticks that cross the axis.
          EXPECT_GE(r.left(), 0) << w << "x" << h << " " << range.lo;
          EXPECT_LT(r.right(), plot.left - kYMajorTickOutside) << w << "x" << h << " " << range.lo;
          labels.push_back(r);
        }
        EXPECT_GE(labels.size(), 2u) << w << "x" << h;
        for (int span : {0, 110, 768, 12288, 99999}) {
          std::vector<QRect> all = labels;
          for (const QRect& r : XLabelRects(fm, w, h, plot, span)) {
            EXPECT_GE(r.left(), 0);
            EXPECT_GT(r.top(), AxisY(h));  // below the X axis, not past its end
            EXPECT_LE(r.left(), plot.Right());
            all.push_back(r);
          }
          for (size_t a = 0; a < all.size(); ++a) {
            EXPECT_FALSE(all[a].intersects(plotRect)) << w << "x" << h << " label " << a;
            for (size_t b = a + 1; b < all.size(); ++b) {
              EXPECT_FALSE(all[a].intersects(all[b]))
                  << w << "x" << h << " " << range.lo << " span " << span << ": " << a << "/" << b;
            }
          }
        }
      }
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
  // Labels along X are not all "0": round counts up to the span.
  const std::vector<XLabel> labels = XLabels(QFontMetrics(GraphFont()), kH, Plot(), O().GraphXSpan);
  ASSERT_GE(labels.size(), 4u);
  EXPECT_EQ(labels[1].text, QStringLiteral("2000"));
  EXPECT_EQ(labels.back().text, QStringLiteral("12288"));
}

// Round counts at the positions of their samples, as a person reads an
// axis; no tick or label past the arrow's tip, where the legend begins.
TEST_F(LegendAxes, XLabelsAreRoundCountsAndStopAtTheArrow) {
  struct Case {
    int span;
    std::vector<const char*> texts;  // the span label last
  } cases[] = {
      // On a plot of 978 pixels: at most 15 steps of 64 pixels. The last
      // round count gives way to the span label when they would touch.
      {12288,
       {"0", "1000", "2000", "3000", "4000", "5000", "6000", "7000", "8000", "9000", "10000",
        "11000", "12288"}},
      {768, {"0", "100", "200", "300", "400", "500", "600", "700", "768"}},
      {3000,
       {"0", "200", "400", "600", "800", "1000", "1200", "1400", "1600", "1800", "2000", "2200",
        "2400", "2600", "2800", "3000"}},
  };
  const QFontMetrics fm(GraphFont());
  for (const Case& c : cases) {
    O().GraphXSpan = c.span;
    for (int w : {660, 1200}) {
      SCOPED_TRACE(testing::Message() << c.span << " on " << w);
      const PlotArea plot = PlotBetween(w, 72, 150);  // a legend beside the plot
      const std::vector<XLabel> labels = XLabels(fm, kH, plot, c.span);
      for (const XLabel& label : labels) EXPECT_LE(label.rect.right(), plot.Right());
      if (w != 1200) continue;
      std::vector<QString> texts, want;
      for (const XLabel& label : labels) texts.push_back(label.text);
      for (const char* t : c.texts) want.push_back(QString::fromLatin1(t));
      EXPECT_EQ(texts, want);
      // Each label starts at its count's sample.
      for (size_t k = 0; k + 1 < labels.size(); ++k) {
        EXPECT_EQ(labels[k].rect.left(), SampleToX(labels[k].text.toLongLong(), c.span, plot));
      }
    }
  }
  // Drawn: nothing grey beside the axis past the arrow's tip.
  O().GraphXSpan = 12288;
  AddSensor(0, 0, std::vector<float>(40, 100.0f));
  Render();
  const int axisY = AxisY(kH);
  EXPECT_EQ(Count(QRect(Plot().Right() + 1, axisY - kXMajorTickLength, kW - Plot().Right() - 1,
                        kXMajorTickLength),
                  QColor(128, 128, 128)),
            0);
}

TEST_F(LegendAxes, WavelengthsCarryTheirUnitAndStandClearOfTheAxis) {
  AddSensor(0, 0, std::vector<float>(40, 100.0f));
  Render();
  // The top label "200 pm" (whole labels lose their ".00") ends left of the
  // axis and its ticks and starts further left than "200" alone would.
  const QFontMetrics fm(GraphFont());
  const QRect withUnit = YLabelRects(fm, kH, Plot(), 0, 200, QStringLiteral("pm")).back();
  const int plain = fm.horizontalAdvance(QStringLiteral("200"));
  ASSERT_GT(withUnit.width(), plain);
  const QRect start(withUnit.left(), withUnit.top(), withUnit.width() - plain, withUnit.height());
  EXPECT_GT(Count(start, QColor(0, 0, 0)), 0);
  // Spectra have no unit: nothing left of "200".
  T().modes.DeviceMode.store(kSpectrumMode);
  Render();
  const QRect bare = YLabelRects(fm, kH, Plot(), 0, 200, QString()).back();
  EXPECT_EQ(bare.width(), plain);
  EXPECT_GT(Count(bare, QColor(0, 0, 0)), 0);
  EXPECT_EQ(Count(QRect(0, bare.top(), bare.left(), bare.height()), QColor(0, 0, 0)), 0);
}

}  // namespace
}  // namespace fbg::ui::test
