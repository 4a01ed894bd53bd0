#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <random>

#include "tests/ui_display/display_fixture.h"
#include "ui/graph/frame_columns.h"
#include "ui/graph/graph_axes.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_legend.h"
#include "ui/graph/graph_picture.h"
#include "ui/graph/graph_range.h"
#include "ui/graph/graph_style.h"

namespace fbg::ui::test {
namespace {

// Plot 600 x 200 pixels: X axis at y = 230, values 0..200 map one to one.
constexpr int kW = 660;
constexpr int kH = 260;
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 255, 0);

class GraphRender : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    T().modes.TrendDivisor.store(16);  // rows of 768: x_i = 30 + 600 * i / 768
    O().GraphYMin = 0;
    O().GraphYMax = 200;
  }

  GraphPassReport Render(CurveDrawing drawing = CurveDrawing::kPerColumn, int w = kW, int h = kH) {
    image_ = QImage(w, h, QImage::Format_RGB32);
    image_.fill(Qt::magenta);
    const GraphPassReport report = RenderGraph(image_, T(), O(), drawing);
    plot_ = report.plot;
    return report;
  }
  QColor At(int x, int y) const { return image_.pixelColor(x, y); }
  // Whether any pixel of the rectangle has the colour.
  bool Has(const QRect& r, const QColor& c) const {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        if (image_.pixelColor(x, y) == c) return true;
      }
    }
    return false;
  }
  // Nothing drawn there but the white ground and the light grid.
  bool AllWhite(const QRect& r) const {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = image_.pixelColor(x, y);
        if (c != QColor(Qt::white) && c != kGridColour) return false;
      }
    }
    return true;
  }
  // Line m of a legend of one column, which holds up to 16 lines here.
  static QRect LegendLine(int m, bool spectrum = false) {
    const int lineWidth = LegendLineWidth(QFontMetrics(GraphFont()), spectrum);
    return LayOutLegend(1, kW, kH, lineWidth).Line(m, kW).adjusted(0, 0, 0, -1);
  }
  // x of sample i in the plot of the last pass.
  int X(int i, int d = 768) const { return SampleToX(i, d, plot_); }

  QImage image_;
  PlotArea plot_;
};

TEST_F(GraphRender, CurveRefreshOffDoesNothing) {
  AddSensor(0, 0, {100, 100});
  O().CurveRefresh = false;
  const GraphPassReport r = Render();
  EXPECT_FALSE(r.drawn);
  EXPECT_FALSE(r.statusWritten);
  EXPECT_EQ(At(10, 10), QColor(Qt::magenta));
}

TEST_F(GraphRender, PassWritesStatusAndDrawsAxesOnWhite) {
  const GraphPassReport r = Render();
  EXPECT_TRUE(r.drawn);
  EXPECT_TRUE(r.statusWritten);
  EXPECT_EQ(r.statusText, "00");
  EXPECT_FALSE(r.rangeShown);
  EXPECT_EQ(At(kW - 1, 0), QColor(Qt::white));
  const QColor grey(128, 128, 128);
  // No curve, no legend: the plot ends kGraphMargin before the right edge.
  EXPECT_EQ(plot_.Right(), kW - kGraphMargin);
  EXPECT_EQ(At(plot_.left, 80), grey);  // Y axis, between two labels
  EXPECT_EQ(At(300, 230), grey);        // X axis
  // X ticks at round counts of the span, the row length of the divisor,
  // placed as the samples are: the second label's count, 10 long, and a
  // minor one halfway, 5 long.
  const int span = T().TrendRowLengthNow();
  ASSERT_EQ(O().GraphXSpan, span);
  const std::vector<XLabel> labels = XLabels(QFontMetrics(GraphFont()), kH, plot_, span);
  ASSERT_GE(labels.size(), 3u);
  const int step = labels[1].text.toInt();
  ASSERT_EQ(step % 2, 0);
  const int major = SampleToX(step, span, plot_);
  const int minor = SampleToX(step / 2, span, plot_);
  EXPECT_EQ(At(major, 225), grey);
  EXPECT_EQ(At(major, 221), grey);
  EXPECT_EQ(At(minor, 227), grey);
  EXPECT_EQ(At(minor, 224), QColor(Qt::white));
  EXPECT_EQ(At(plot_.left - 8, 190), grey);      // labelled Y tick j = 5 crosses the axis
  EXPECT_EQ(At(plot_.Right() - 10, 225), grey);  // X arrow head
  EXPECT_EQ(O().GraphXSpan, span);               // wavelength mode: 12288 / divisor readings
}

TEST_F(GraphRender, OutOfRangePointsAreSkippedWithoutBreakingTheLine) {
  std::vector<float> samples(101, 210.0f);  // above the range 0..200: y = 20, in the margin
  samples[0] = 100;
  samples[100] = 100;
  AddSensor(0, 0, samples);
  Render();
  for (int x = X(0) + 1; x <= X(100); ++x) EXPECT_EQ(At(x, 130), kRed) << x;
  EXPECT_TRUE(AllWhite(QRect(80, 10, 60, 18)));  // nothing drawn for the skipped points
}

TEST_F(GraphRender, CurveWithSkippedFirstSampleStartsFromThePreviousCurve) {
  AddSensor(0, 0, std::vector<float>(100, 100.0f));  // red, ends at (X(99), 130)
  std::vector<float> second(201, 500.0f);
  second[200] = 100;
  AddSensor(0, 1, second);  // blue, its first drawn point is sample 200
  Render();
  EXPECT_EQ(At(X(50), 130), kRed);
  for (int x = X(99) + 1; x <= X(200); ++x) EXPECT_EQ(At(x, 130), kBlue) << x;
}

TEST_F(GraphRender, FirstCurveOfAPassStartsFromTheTopLeftCorner) {
  std::vector<float> samples(101, 500.0f);
  samples[100] = 0;  // (X(100), 230)
  AddSensor(0, 0, samples);
  Render();
  // The line from (0, 0) to (X(100), 230) crosses y = 115 near x = X(100) / 2.
  EXPECT_TRUE(Has(QRect(X(100) / 2 - 2, 115, 5, 1), kRed));
}

TEST_F(GraphRender, EveryDrawnCurveIsNamedInItsColour) {
  // Five one-sample curves (a pen move each, no visible line): four colours,
  // then red again.
  for (int s = 0; s < 5; ++s) AddSensor(0, s, {10.0f});
  Render();
  const QColor colours[] = {kRed, kBlue, kBlack, kGreen, kRed};
  for (int m = 0; m < 5; ++m) EXPECT_TRUE(Has(LegendLine(m), colours[m])) << m;
  EXPECT_TRUE(AllWhite(LegendLine(5)));
}

TEST_F(GraphRender, CurveWithoutPointsIsNotNamedAndLeavesItsColourToTheNext) {
  AddSensor(0, 0, std::vector<float>(50, 100.0f));  // red
  AddSensor(0, 1, std::vector<float>(50, 900.0f));  // nothing in range: not in the legend
  AddSensor(0, 2, std::vector<float>(50, 150.0f));  // drawn blue, second line
  AddSensor(0, 3, std::vector<float>(50, 170.0f));  // black
  Render();
  EXPECT_TRUE(Has(LegendLine(0), kRed));
  EXPECT_TRUE(Has(LegendLine(1), kBlue));
  EXPECT_TRUE(Has(LegendLine(2), kBlack));
  EXPECT_TRUE(AllWhite(LegendLine(3)));
  EXPECT_EQ(At(X(20), 230 - 150), kBlue);
  EXPECT_EQ(At(X(20), 230 - 170), kBlack);
}

TEST_F(GraphRender, HiddenAndAbsentChannelsAreNotDrawn) {
  AddSensor(0, 0, std::vector<float>(50, 100.0f));
  AddSensor(1, 0, std::vector<float>(50, 150.0f));
  O().ChannelShown[0] = 0;
  Render();
  EXPECT_EQ(At(X(20), 230 - 150), kRed);  // channel 2 is now the first curve
  EXPECT_EQ(At(X(20), 230 - 100), QColor(Qt::white));
}

TEST_F(GraphRender, EmptyRangePutsCurvesOnTheAxisAndKeepsTheAxes) {
  AddSensor(0, 0, std::vector<float>(50, 7.0f));
  O().GraphYMin = O().GraphYMax = 7.0f;
  const GraphPassReport r = Render();
  EXPECT_TRUE(r.drawn);
  EXPECT_EQ(At(100, 230), QColor(128, 128, 128));  // axis drawn over the curve
  EXPECT_TRUE(AllWhite(QRect(80, 31, 450, 185)));
}

TEST_F(GraphRender, SingleSensorDrawsZeroOnTheAxisAndItsLegend) {
  std::vector<float> samples(12, 1537500.0f);  // y = 130 in the default range
  samples[10] = 0;
  AddSensor(3, 4, samples);
  O().SingleSensorMode = true;
  O().SelectedChannel = 3;
  O().SelectedSensor = 4;
  DefaultRange(O());
  Render();
  EXPECT_EQ(At(X(10), 200), kRed);  // down to the axis
  EXPECT_NE(At(X(10), 240), kRed);  // and not to where 0 would lie in this range
  EXPECT_TRUE(Has(LegendLine(0), kRed));
  EXPECT_EQ(O().GraphXSpan, kStartupGraphXSpan);  // left alone by the single drawing
}

TEST_F(GraphRender, AutomaticRangeAfterSingleAndMultiSensorPasses) {
  AddSensor(0, 0, {1550000, 1550010, 1550004});
  O().AutoRange = true;
  O().RangeBoundary = 2;
  DefaultRange(O());

  O().DataArrived = false;
  EXPECT_FALSE(Render().rangeShown);
  EXPECT_EQ(O().GraphYMin, 1510000.0f);

  O().DataArrived = true;
  O().SingleSensorMode = true;
  GraphPassReport r = Render();
  EXPECT_TRUE(r.rangeShown);
  EXPECT_EQ(O().GraphYMin, 1549998.0f);
  EXPECT_EQ(O().GraphYMax, 1550012.0f);
  EXPECT_EQ(r.yMinText, "1549998.0000");
  EXPECT_EQ(r.yMaxText, "1550012.0000");

  O().SingleSensorMode = false;
  O().RangeBoundary = 0.5f;
  r = Render();
  EXPECT_EQ(r.yMinText, "1549999.50");
  EXPECT_EQ(r.yMaxText, "1550010.50");
}

TEST_F(GraphRender, AutomaticRangeWithoutSamplesWidensByTheBoundaryEachPass) {
  O().AutoRange = true;
  O().DataArrived = true;
  O().RangeBoundary = 1;
  Render();
  Render();
  EXPECT_EQ(O().GraphYMin, -2.0f);
  EXPECT_EQ(O().GraphYMax, 202.0f);
}

// The single sensor's range widens while its row is read: each sample is
// drawn in the range as it stood once the sample was taken in.
TEST_F(GraphRender, SingleSensorWideningDrawsEachSampleInTheRangeAsItStood) {
  std::vector<float> samples(121, 100.0f);
  samples[60] = 400.0f;  // widens the range from 0..200 to 0..400
  AddSensor(0, 0, samples);
  O().SingleSensorMode = true;
  O().AutoRange = true;
  for (CurveDrawing d : {CurveDrawing::kPerColumn, CurveDrawing::kEverySegment}) {
    O().GraphYMin = 0;
    O().GraphYMax = 200;
    Render(d);
    EXPECT_EQ(O().GraphYMax, 400.0f);
    EXPECT_EQ(At(X(30), 130), kRed);  // 100 of 0..200
    EXPECT_NE(At(X(30), 180), kRed);
    EXPECT_EQ(At(X(90), 180), kRed);  // 100 of 0..400
    EXPECT_NE(At(X(90), 130), kRed);
  }
}

TEST_F(GraphRender, SingleSensorWideningNeverLeavesAnEmptyRange) {
  AddSensor(0, 0, {50, 50});
  O().SingleSensorMode = true;
  O().AutoRange = true;
  O().GraphYMin = O().GraphYMax = 50;
  Render();
  EXPECT_EQ(O().GraphYMin, 48.0f);
  EXPECT_EQ(O().GraphYMax, 50.0f);
}

TEST_F(GraphRender, SpectrumResetsDrawWithTheFirstRangeThenLabelTheSecond) {
  T().modes.DeviceMode.store(kSpectrumMode);
  T().modes.SpectrumRangeReset.store(1);
  T().modes.SpectrumAxisReset.store(1);
  AddSpectrum(0, std::vector<float>(100, 2500.0f));
  const GraphPassReport r = Render();
  EXPECT_EQ(T().modes.SpectrumRangeReset.load(), 0);
  EXPECT_EQ(T().modes.SpectrumAxisReset.load(), 0);
  EXPECT_EQ(O().GraphXSpan, 110);  // N + 10
  const int x99 = X(99, 110);
  EXPECT_EQ(At(x99, 130), kRed);  // 2500 of 0..5000
  EXPECT_EQ(At(x99 + 1, 130), QColor(Qt::white));
  EXPECT_EQ(O().GraphYMin, 0.0f);
  EXPECT_EQ(O().GraphYMax, 4096.0f);
  EXPECT_TRUE(r.rangeShown);
  EXPECT_EQ(r.yMinText, "0.00");
  EXPECT_EQ(r.yMaxText, "4096.00");

  const GraphPassReport next = Render();
  EXPECT_FALSE(next.rangeShown);
  EXPECT_EQ(At(X(99, 110), 230 - 122), kRed);  // 2500 of 0..4096
}

TEST_F(GraphRender, SpectraLongerThanTheFirstLoseTheirTail) {
  T().modes.DeviceMode.store(kSpectrumMode);
  O().GraphYMin = 0;
  O().GraphYMax = 200;
  AddSpectrum(0, std::vector<float>(100, 100.0f));
  AddSpectrum(1, std::vector<float>(105, 150.0f));
  Render();
  EXPECT_EQ(O().GraphXSpan, 110);
  EXPECT_EQ(At(X(99, 110), 80), kBlue);
  EXPECT_EQ(At(X(103, 110), 80), QColor(Qt::white));
  EXPECT_TRUE(Has(LegendLine(1, true), kBlue));  // "CH:2"
}

TEST_F(GraphRender, AllChannelsHiddenShowsOnlyAxesButSpectraStillSetTheSpan) {
  T().modes.DeviceMode.store(kSpectrumMode);
  AddSpectrum(5, std::vector<float>(300, 100.0f));
  for (auto& shown : O().ChannelShown) shown = 0;
  Render();
  EXPECT_EQ(O().GraphXSpan, 310);
  EXPECT_TRUE(AllWhite(QRect(80, 31, 500, 185)));
}

// A scaled picture (and an SVG, through the same painter) places the live
// curves' samples by frame, as the kept live picture does, for many sensors
// and for one: a step at a frame whose column differs from the one its place
// in the row would give rises in the live picture's column, at twice the
// scale.
TEST_F(GraphRender, AScaledLivePictureBindsSamplesToFramesAsTheLivePicture) {
  constexpr int w = 640;
  constexpr int h = 240;
  const uint32_t divisor = T().modes.TrendDivisor.load();
  const int d = T().TrendRowLengthNow();
  const int64_t newest = d + 517;  // the rows have wrapped
  for (const bool single : {false, true}) {
    SCOPED_TRACE(single ? "single sensor" : "many sensors");
    auto fill = [&](int64_t step) {
      DisplayTest::SetUp();
      O().SingleSensorMode = single;
      T().modes.TrendDivisor.store(divisor);
      const int slot = SensorIndex(0, 0);
      T().ChannelPresent[0].store(1);
      T().sensors.SensorPresent[slot].store(1);
      for (int64_t f = 1; f <= newest; ++f) {
        T().trend.NoteFrame(slot, static_cast<uint64_t>(f));
        float change = 0;
        T().trend.Append(slot, f >= step ? 150.0f : 50.0f, d, &change);
      }
      O().GraphYMin = 0;
      O().GraphYMax = 200;
    };
    fill(newest + 1);
    QImage probe(w, h, QImage::Format_RGB32);
    const PlotArea plot = RenderGraph(probe, T(), O()).plot;
    // A frame in the middle whose frame column is not the column of its index.
    const FrameColumns fc{d, plot.width};
    const int64_t leftColumn = fc.ColumnOf(newest) - plot.width + 1;
    int64_t step = newest - d / 2;
    auto frameX = [&](int64_t f) {
      return plot.left + static_cast<int>(fc.ColumnOf(f) - leftColumn);
    };
    auto indexX = [&](int64_t f) {
      return SampleToX(static_cast<int>(f - (newest - d + 1)), d, plot);
    };
    while (frameX(step) == indexX(step)) ++step;
    fill(step);

    const int high = ValueToY(150.0f, 0, 200, h);
    auto leftmostAt = [](const QImage& image, int y0, int y1) {
      for (int x = 0; x < image.width(); ++x) {
        for (int y = y0; y <= y1; ++y) {
          if (image.pixel(x, y) == qRgb(255, 0, 0)) return x;
        }
      }
      return -1;
    };
    QImage live(w, h, QImage::Format_RGB32);
    RenderGraph(live, T(), O());

    EXPECT_EQ(leftmostAt(live, high, high), frameX(step));

    QImage scaled(2 * w, 2 * h, QImage::Format_RGB32);
    scaled.setDevicePixelRatio(2);
    {
      QPainter painter(&scaled);
      PaintGraphOn(painter, QSize(w, h), T(), O());
    }
    // The join reaches the new level at the step's point: device column 2x,
    // or the one before it as the painter rounds; a place by index lies a
    // whole column (two device columns) off.
    const int rise = leftmostAt(scaled, 2 * high - 1, 2 * high + 1);
    EXPECT_GE(rise, 2 * frameX(step) - 1);
    EXPECT_LE(rise, 2 * frameX(step));
  }
}

// The live X axis counts the readings across the plot: the row length of
// the refresh divisor (12288 / divisor), its labels at round counts up to it.
TEST_F(GraphRender, TheLiveXAxisSpansTheRowLengthOfTheDivisor) {
  for (const uint32_t divisor : {1u, 4u, 16u}) {
    SCOPED_TRACE(divisor);
    DisplayTest::SetUp();
    T().modes.TrendDivisor.store(divisor);
    AddSensor(0, 0, std::vector<float>(100, 50.0f));
    O().GraphYMin = 0;
    O().GraphYMax = 100;
    const int d = kTrendRowCapacity / static_cast<int>(divisor);
    ASSERT_EQ(T().TrendRowLengthNow(), d);
    QImage live(640, 240, QImage::Format_RGB32);
    RenderGraph(live, T(), O());
    EXPECT_EQ(O().GraphXSpan, d);
    QImage whole(640, 240, QImage::Format_RGB32);
    RenderGraph(whole, T(), O(), CurveDrawing::kEverySegment);
    EXPECT_EQ(O().GraphXSpan, d);
  }
}

TEST_F(GraphRender, FarOutsideValuesAreClippedNotFatal) {
  // Single-sensor points are never skipped: values far outside the range put
  // segments millions of pixels beyond the picture.
  std::vector<float> samples;
  for (int i = 0; i < 300; ++i) {
    const float far[] = {3e38f,  0.5f,
                         -3e38f, std::numeric_limits<float>::infinity(),
                         0.75f,  std::numeric_limits<float>::quiet_NaN()};
    samples.push_back(far[i % 6]);
  }
  AddSensor(0, 0, samples);
  O().SingleSensorMode = true;
  O().GraphYMin = 0;
  O().GraphYMax = 1;
  for (CurveDrawing d : {CurveDrawing::kPerColumn, CurveDrawing::kEverySegment}) {
    EXPECT_TRUE(Render(d).drawn);
    EXPECT_TRUE(Has(QRect(31, 31, 200, 198), kRed));
  }
}

// Random walks with spikes, some of them outside the range so that points
// are skipped and lines join across them.
std::vector<float> Walk(std::mt19937& rng, int n, float start, float spread) {
  std::normal_distribution<float> step(0.0f, spread);
  std::uniform_int_distribution<int> spike(0, 200);
  std::vector<float> out(n);
  float v = start;
  for (int i = 0; i < n; ++i) {
    v += step(rng);
    out[i] = spike(rng) == 0 ? v + 40 * spread : v;
  }
  return out;
}

TEST_F(GraphRender, PerColumnDrawingSetsTheSamePixelsAsEverySegment) {
  struct Case {
    const char* name;
    uint32_t divisor;
    bool single;
    bool physical;
    bool autoRange;
    int w, h;
  } cases[] = {
      {"multi, full rows", 1, false, false, false, 683, 300},
      {"multi, rows of 768", 16, false, false, false, 683, 300},
      {"multi, rows of 384: a sample per column at most", 32, false, false, false, 683, 300},
      {"multi, physical, rows of 384", 32, false, true, true, 683, 300},
      {"multi, physical", 2, false, true, false, 500, 240},
      {"single, widening", 1, true, false, true, 683, 300},
      {"narrow area", 1, false, false, false, 90, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayTest::SetUp();
    T().modes.TrendDivisor.store(c.divisor);
    std::mt19937 rng(7);
    const int n = T().TrendRowLengthNow();
    for (int s = 0; s < 6; ++s) {
      AddSensor(s / 3, s % 3, Walk(rng, n, 1550000.0f + 30 * s, 3.0f));
      T().sensors.FUNB[SensorIndex(s / 3, s % 3)].store(0.5f);
      T().sensors.WL0[SensorIndex(s / 3, s % 3)].store(1550000.0f);
    }
    O().SingleSensorMode = c.single;
    O().DrawPhysical = c.physical;
    O().AutoRange = c.autoRange;
    O().GraphYMin = c.physical ? -40.0f : 1549980.0f;
    O().GraphYMax = c.physical ? 80.0f : 1550160.0f;
    const DisplayOptions before = O();

    QImage reduced(c.w, c.h, QImage::Format_RGB32);
    RenderWholeGraph(reduced, T(), O(), CurveDrawing::kPerColumn);
    const DisplayOptions afterReduced = O();
    O() = before;
    QImage full(c.w, c.h, QImage::Format_RGB32);
    RenderGraph(full, T(), O(), CurveDrawing::kEverySegment);

    EXPECT_EQ(afterReduced.GraphYMin, O().GraphYMin);
    EXPECT_EQ(afterReduced.GraphYMax, O().GraphYMax);
    ASSERT_EQ(reduced.size(), full.size());
    int differing = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) differing += reduced.pixel(x, y) != full.pixel(x, y);
    }
    EXPECT_EQ(differing, 0);
    // Guard against comparing two blank pictures; a plot without columns
    // shows no curve.
    int red = 0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) red += full.pixelColor(x, y) == kRed;
    }
    if (GraphPlotArea(c.w, c.h, T(), before).width > 0) {
      EXPECT_GT(red, 20);
    } else {
      EXPECT_EQ(red, 0);
    }
  }
}

// Many curves of white noise over tens of pixels, with spikes outside the
// range, at the graph's usual size: the per-column picture may differ from the
// every-segment picture in at most 0.5 % of the plot's pixels.
TEST_F(GraphRender, DenseNoisyCurvesPerColumnDifferInAtMostAHalfPercentOfThePlot) {
  struct Case {
    const char* name;
    int sensors;
    uint32_t divisor;
    bool physical;
    bool autoRange;
  } cases[] = {
      {"90 sensors, full rows", 90, 1, false, false},
      {"960 sensors, rows of 768", kSensorSlotCount, 16, false, false},
      {"60 sensors, physical, automatic range", 60, 2, true, true},
  };
  constexpr int w = 1000;
  constexpr int h = 260;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayTest::SetUp();
    T().modes.TrendDivisor.store(c.divisor);
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 12.0f);
    std::uniform_int_distribution<int> spike(0, 150);
    const int n = T().TrendRowLengthNow();
    std::vector<float> samples(n);
    for (int k = 0; k < c.sensors; ++k) {
      const float base = 1550000.0f + static_cast<float>(k % 9) * 18.0f;
      for (float& v : samples) v = spike(rng) == 0 ? base + 400.0f : base + noise(rng);
      const int ch = k / kSensorsPerChannel;
      const int s = k % kSensorsPerChannel;
      AddSensor(ch, s, samples);
      T().sensors.FUNB[SensorIndex(ch, s)].store(0.5f);
      T().sensors.WL0[SensorIndex(ch, s)].store(1550000.0f);
    }
    O().DrawPhysical = c.physical;
    O().AutoRange = c.autoRange;
    O().DataArrived = true;
    O().RangeBoundary = 1.0f;
    O().GraphYMin = c.physical ? -40.0f : 1549960.0f;
    O().GraphYMax = c.physical ? 100.0f : 1550200.0f;
    const DisplayOptions before = O();

    QImage reduced(w, h, QImage::Format_RGB32);
    RenderWholeGraph(reduced, T(), O(), CurveDrawing::kPerColumn);
    const DisplayOptions afterReduced = O();
    O() = before;
    QImage full(w, h, QImage::Format_RGB32);
    RenderGraph(full, T(), O(), CurveDrawing::kEverySegment);
    EXPECT_EQ(afterReduced.GraphYMin, O().GraphYMin);
    EXPECT_EQ(afterReduced.GraphYMax, O().GraphYMax);

    const PlotArea area = GraphPlotArea(w, h, T(), before);
    const QRect plot(area.left, kGraphMargin, area.width + 1, PlotHeight(h) + 1);
    int differing = 0;
    int drawn = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
      for (int x = plot.left(); x <= plot.right(); ++x) {
        differing += reduced.pixel(x, y) != full.pixel(x, y);
        drawn += full.pixel(x, y) != qRgb(255, 255, 255);
      }
    }
    const int plotPixels = plot.width() * plot.height();
    EXPECT_LE(differing * 200, plotPixels) << differing << " of " << plotPixels;
    // Dense indeed: the curves cover a good part of the plot.
    EXPECT_GT(drawn * 10, plotPixels) << drawn << " of " << plotPixels;
  }
}

}  // namespace
}  // namespace fbg::ui::test
