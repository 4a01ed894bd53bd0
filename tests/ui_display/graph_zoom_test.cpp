// The zoomed view: its arithmetic (pure, no pictures), its per-column
// drawing against every segment, and a view that stays put while a full row
// scrolls under it.
#include "ui/graph/graph_zoom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "tests/ui_display/display_fixture.h"
#include "ui/graph/frame_columns.h"
#include "ui/graph/graph_picture.h"
#include "ui/graph/graph_style.h"

namespace fbg::ui::test {
namespace {

GraphViewport View(double x0, double x1, float y0, float y1) {
  GraphViewport v;
  v.zoomed = true;
  v.xFirst = x0;
  v.xLast = x1;
  v.yMin = y0;
  v.yMax = y1;
  return v;
}

TEST(GraphZoomArithmetic, AViewOfWholeSamplesPlacesThemAsTheLiveView) {
  for (const PlotArea plot : {PlotArea{30, 600}, PlotArea{57, 913}, PlotArea{30, 37}}) {
    for (const int n : {768, 12288, 1000}) {
      const int64_t start = 987654321;  // a row that has scrolled for a long time
      const ZoomedX zx{plot, static_cast<double>(start), static_cast<double>(n)};
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(zx.X(start + i), SampleToX(i, n, plot)) << plot.width << " " << n << " " << i;
    }
  }
}

TEST(GraphZoomArithmetic, FirstSampleAtInvertsTheMapping) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> first(-5000.0, 5e6);
  std::uniform_real_distribution<double> span(2.0, 50000.0);
  for (int k = 0; k < 200; ++k) {
    const ZoomedX zx{PlotArea{41, 777}, first(rng), span(rng)};
    for (int x = zx.plot.left; x <= zx.plot.Right() + 1; x += 7) {
      const int64_t s = zx.FirstSampleAt(x);
      ASSERT_GE(zx.X(s), x);
      ASSERT_LT(zx.X(s - 1), x);
    }
  }
}

TEST(GraphZoomArithmetic, ZoomKeepsThePointUnderThePixelAndStopsAtTheLimits) {
  const PlotArea plot{40, 600};
  constexpr int h = 260;
  struct Case {
    double px, py, fx, fy;
  } cases[] = {{100, 50, 1.25, 1}, {640, 230, 1, 1.25}, {333, 140, 0.8, 0.8}, {40, 30, 4, 4}};
  for (const Case& c : cases) {
    const GraphViewport v = View(1000, 13288, 1549000.0f, 1551000.0f);
    const GraphViewport z = ZoomedAround(v, plot, h, c.px, c.py, c.fx, c.fy);
    EXPECT_NEAR(SampleAtPixel(z, plot, c.px), SampleAtPixel(v, plot, c.px), 1e-6);
    EXPECT_NEAR(ValueAtPixel(z, h, c.py), ValueAtPixel(v, h, c.py), 0.2);  // float ends
    EXPECT_NEAR(z.xLast - z.xFirst, (v.xLast - v.xFirst) / c.fx, 1e-6);
    EXPECT_TRUE(z.zoomed);
  }
  GraphViewport v = View(0, 768, 1549000.0f, 1551000.0f);
  const double anchor = SampleAtPixel(v, plot, 200);
  for (int k = 0; k < 100; ++k) v = ZoomedAround(v, plot, h, 200, 100, 2, 2);
  EXPECT_DOUBLE_EQ(v.xLast - v.xFirst, kMinViewSamples);
  EXPECT_NEAR(SampleAtPixel(v, plot, 200), anchor, 1e-6);
  EXPECT_GE(static_cast<double>(v.yMax) - v.yMin, kMinViewValueSpanRelative * 1549000.0 * 0.99);
  for (int k = 0; k < 100; ++k) v = ZoomedAround(v, plot, h, 200, 100, 0.5, 0.5);
  EXPECT_DOUBLE_EQ(v.xLast - v.xFirst, kMaxViewSamples);
}

TEST(GraphZoomArithmetic, PanAndBoxFollowThePixels) {
  const PlotArea plot{40, 600};
  constexpr int h = 260;  // 200 rows of plot
  const GraphViewport v = View(0, 1200, 0.0f, 400.0f);
  const GraphViewport right = PannedBy(v, plot, h, 300, -50);  // data dragged right and up
  EXPECT_DOUBLE_EQ(right.xFirst, -600);
  EXPECT_DOUBLE_EQ(right.xLast, 600);
  EXPECT_FLOAT_EQ(right.yMin, -100.0f);
  EXPECT_FLOAT_EQ(right.yMax, 300.0f);

  const GraphViewport box = BoxedView(v, plot, h, 340, 180, 190, 80);  // any corner order
  EXPECT_DOUBLE_EQ(box.xFirst, 300);
  EXPECT_DOUBLE_EQ(box.xLast, 600);
  EXPECT_FLOAT_EQ(box.yMin, 100.0f);
  EXPECT_FLOAT_EQ(box.yMax, 300.0f);
  // A box of one pixel column still gives a view of the narrowest width.
  const GraphViewport thin = BoxedView(v, plot, h, 100, 50, 100, 150);
  EXPECT_DOUBLE_EQ(thin.xLast - thin.xFirst, kMinViewSamples);
  EXPECT_DOUBLE_EQ((thin.xFirst + thin.xLast) / 2, 120);
}

TEST(GraphZoomArithmetic, XTicksAndYDecimals) {
  struct Tick {
    double first, last;
    int most;
    int64_t tickFirst, step;
    int count;
  } ticks[] = {
      {0, 1000, 10, 0, 100, 11},
      {13.5, 27.2, 20, 14, 1, 14},
      {-30, 30, 4, -20, 20, 3},
      {123456.7, 125000, 7, 123500, 500, 4},
      {1e9 + 0.5, 1e9 + 2.5, 8, 1000000001, 1, 2},
  };
  for (const Tick& t : ticks) {
    const XTicks x = ZoomedXTicks(t.first, t.last, t.most);
    EXPECT_EQ(x.first, t.tickFirst) << t.first;
    EXPECT_EQ(x.step, t.step) << t.first;
    EXPECT_EQ(x.count, t.count) << t.first;
  }
  EXPECT_EQ(ZoomedYDecimals(1510000, 1565000), 2);
  EXPECT_EQ(ZoomedYDecimals(1550000, 1550000.5f), 2);  // labels 0.1 apart
  EXPECT_EQ(ZoomedYDecimals(0, 0.02f), 3);
  EXPECT_EQ(ZoomedYDecimals(0, 1e-9f), 6);
}

using GraphZoom = DisplayTest;

TEST_F(GraphZoom, RowsWithoutFramesCountTheirAppendsAndTheLiveViewStartsAtTheOldest) {
  const int n = T().TrendRowLengthNow();
  // Filled directly, the rows have no frames. The tables are shared by the
  // tests and count appends for their lifetime: an empty row's start is the
  // number of the next sample it will get.
  const int64_t base0 = ReadAbsoluteRow(T().trend, SensorIndex(0, 0)).start;
  const int64_t base1 = ReadAbsoluteRow(T().trend, SensorIndex(0, 1)).start;
  std::vector<float> samples(n + 1000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i);
  AddSensor(0, 0, samples);
  AddSensor(0, 1, std::vector<float>(10, 5.0f));  // fewer appends: a smaller start
  const AbsoluteRow a = ReadAbsoluteRow(T().trend, SensorIndex(0, 0));
  EXPECT_EQ(a.start - base0, 1000);
  for (int i : {0, 1, n / 2, n - 1})
    EXPECT_EQ(a.row.At(i), static_cast<float>(a.start - base0 + i));
  EXPECT_EQ(ReadAbsoluteRow(T().trend, SensorIndex(0, 1)).start, base1);

  O().GraphYMin = 1;
  O().GraphYMax = 2;
  const GraphViewport live = LiveViewport(T(), O());
  EXPECT_FALSE(live.zoomed);
  EXPECT_DOUBLE_EQ(live.xFirst, std::max(a.start, base1));
  EXPECT_DOUBLE_EQ(live.xLast, live.xFirst + n);
  EXPECT_FLOAT_EQ(live.yMax, 2.0f);
  O().SingleSensorMode = true;
  O().SelectedSensor = 1;
  EXPECT_DOUBLE_EQ(LiveViewport(T(), O()).xFirst, base1);
}

// The leftmost pixel column of the plot where colour lies above row y.
int LeftmostAbove(const QImage& image, const PlotArea& plot, int y, QRgb colour) {
  for (int x = plot.left; x <= plot.Right(); ++x) {
    for (int row = kGraphMargin; row < y; ++row) {
      if (image.pixel(x, row) == colour) return x;
    }
  }
  return -1;
}

TEST_F(GraphZoom, EveryRowsSampleOfOneFrameLiesAtTheSameXWhenSensorsBeganApart) {
  // Frames as the receive worker stamps them: S1 reports from the first
  // frame, S2 only from the 400th on, and both step up in frame 700.
  constexpr int kFrames = 1000;
  constexpr int kS2From = 400;
  constexpr int kStep = 700;
  T().ChannelPresent[0].store(1);
  for (int k : {0, 1}) T().sensors.SensorPresent[k].store(1);
  uint64_t first = 0;
  for (int f = 0; f < kFrames; ++f) {
    T().frameTimes.BeginFrame(FrameTimes::Now());
    if (f == 0) first = T().frameTimes.CurrentFrame();
    for (int k : {0, 1}) {
      if (k == 1 && f < kS2From) continue;
      float step = 0;
      T().trend.NoteFrame(k, T().frameTimes.CurrentFrame());
      T().trend.Append(k, (f < kStep ? 100.0f : 200.0f) + 120.0f * k, T().TrendRowLengthNow(),
                       &step);
    }
  }
  const AbsoluteRow a = ReadAbsoluteRow(T().trend, 0);
  const AbsoluteRow b = ReadAbsoluteRow(T().trend, 1);
  EXPECT_EQ(a.start, static_cast<int64_t>(first));
  EXPECT_EQ(b.start, static_cast<int64_t>(first) + kS2From);
  EXPECT_EQ(a.start + a.row.last, b.start + b.row.last);  // both newest: the last frame
  EXPECT_EQ(a.row.At(kStep), 200.0f);
  EXPECT_EQ(b.row.At(kStep - kS2From), 320.0f);

  // In a view around the step, both curves reach their new level in the
  // same pixel column, that of frame 700 (the joins up to it run over the
  // columns between the samples, and where they cross half way depends on
  // the rows' rounding). The curves lie apart, so neither hides the other.
  O().GraphYMin = 0;
  O().GraphYMax = 400;
  const auto f0 = static_cast<double>(first);
  O().View = View(f0 + kStep - 100, f0 + kStep + 100, 0.0f, 400.0f);
  constexpr int h = 260;
  QImage image(600, h, QImage::Format_RGB32);
  const PlotArea plot = RenderGraph(image, T(), O()).plot;
  const int rise1 = LeftmostAbove(image, plot, ValueToY(200.0f, 0, 400, h) + 1, qRgb(255, 0, 0));
  const int rise2 = LeftmostAbove(image, plot, ValueToY(320.0f, 0, 400, h) + 1, qRgb(0, 0, 255));
  EXPECT_GT(rise1, plot.left + plot.width / 3);
  EXPECT_EQ(rise1, rise2);
}

// Random walks with spikes far outside the view and the odd NaN: curves
// leave and re-enter the plot through every edge.
std::vector<float> Walk(std::mt19937& rng, int n, float start) {
  std::normal_distribution<float> step(0.0f, 3.0f);
  std::uniform_int_distribution<int> odd(0, 300);
  std::vector<float> out(n);
  float v = start;
  for (int i = 0; i < n; ++i) {
    v += step(rng);
    const int roll = odd(rng);
    out[i] = roll == 0 ? std::numeric_limits<float>::quiet_NaN() : roll < 4 ? v + 600.0f : v;
  }
  return out;
}

int Differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  }
  return n;
}

int Coloured(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += QColor(image.pixel(x, y)).saturation() > 200;
  }
  return n;
}

TEST_F(GraphZoom, PerColumnDrawingOfAViewSetsTheSamePixelsAsEverySegment) {
  struct Case {
    const char* name;
    double from, width;  // the view's part of the live view's samples
    double yLow, yHigh;  // and of its range
    bool spectrum, single, physical;
    int w;
  } cases[] = {
      {"an eighth", 0.5, 1.0 / 8, 0, 1, false, false, false, 683},
      {"a sixty-fourth", 0.3, 1.0 / 64, 0, 1, false, false, false, 683},
      {"panned by a fraction of a sample", 0.2 + 0.37 / 12288, 1.0 / 8, 0.1, 0.9, false, false,
       false, 683},
      {"across the ring's wrap", 0.05, 0.1, 0, 1, false, false, false, 683},
      {"values far beyond top and bottom", 0.4, 1.0 / 5, 0.45, 0.55, false, false, false, 683},
      {"the whole row and beyond both ends", -0.3, 1.6, -0.2, 1.2, false, false, false, 683},
      {"one sensor", 0.6, 1.0 / 8, 0.2, 0.8, false, true, false, 683},
      {"physical values", 0.6, 1.0 / 8, 0, 1, false, false, true, 500},
      {"spectra", 0.25, 0.3, 0.1, 0.9, true, false, false, 683},
      {"narrow area", 0.5, 1.0 / 8, 0, 1, false, false, false, 120},
  };
  constexpr int h = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayTest::SetUp();
    std::mt19937 rng(9);
    const int n = T().TrendRowLengthNow();
    if (c.spectrum) {
      T().modes.DeviceMode.store(kSpectrumMode);
      for (int ch = 0; ch < 3; ++ch)
        AddSpectrum(ch, Walk(rng, 5000 + 500 * ch, 2000.0f + 100 * ch));
      O().GraphYMin = 1500;
      O().GraphYMax = 2600;
    } else {
      // Past the row's length: every row has wrapped its ring.
      for (int s = 0; s < 6; ++s) {
        AddSensor(s / 3, s % 3, Walk(rng, n + 2000 + 37 * s, 1550000.0f + 25 * s));
        T().sensors.FUNB[SensorIndex(s / 3, s % 3)].store(0.5f);
        T().sensors.WL0[SensorIndex(s / 3, s % 3)].store(1550000.0f);
      }
      O().GraphYMin = c.physical ? -200.0f : 1549700.0f;
      O().GraphYMax = c.physical ? 200.0f : 1550400.0f;
    }
    O().SingleSensorMode = c.single;
    O().DrawPhysical = c.physical;
    // The live picture once, for GraphXSpan; then the view inside it.
    QImage live(c.w, h, QImage::Format_RGB32);
    RenderGraph(live, T(), O());
    const GraphViewport whole = LiveViewport(T(), O());
    const double span = whole.xLast - whole.xFirst;
    const float ySpan = whole.yMax - whole.yMin;
    O().View = View(whole.xFirst + c.from * span, whole.xFirst + (c.from + c.width) * span,
                    whole.yMin + static_cast<float>(c.yLow) * ySpan,
                    whole.yMin + static_cast<float>(c.yHigh) * ySpan);
    const DisplayOptions before = O();

    QImage reduced(c.w, h, QImage::Format_RGB32);
    RenderWholeGraph(reduced, T(), O(), CurveDrawing::kPerColumn);
    O() = before;
    QImage full(c.w, h, QImage::Format_RGB32);
    RenderGraph(full, T(), O(), CurveDrawing::kEverySegment);
    EXPECT_EQ(Differing(reduced, full), 0);
    EXPECT_GT(Coloured(full), c.w / 4);  // curves drawn indeed
    EXPECT_NE(reduced, live);
  }
}

// Per pixel of columns x0 .. x1 of the plot's rows above the X axis, which
// curve colour it has (-1: none).
std::vector<int> CurvePixels(const QImage& image, int x0, int x1, int h) {
  std::vector<int> out;
  for (int y = kGraphMargin; y < AxisY(h); ++y) {
    for (int x = x0; x <= x1; ++x) {
      const QRgb p = image.pixel(x, y);
      int colour = -1;
      for (int c = 0; c < kCurveColourCount; ++c) {
        if (CurveColours()[c].rgb() == p) colour = c;
      }
      out.push_back(colour);
    }
  }
  return out;
}

TEST_F(GraphZoom, AViewOfTheLiveFramesDrawsTheLivePicturesCurves) {
  // The kept live picture (or the single-sensor picture, placed by frame
  // alike) and a zoomed view of the frames it shows, in its columns (column
  // c of the live strip holds frames c * D / W ...; the view starts at the
  // first frame of its leftmost column and spans D frames), go through the
  // one reducer and raster: the same curve pixels. W is 768 columns, so
  // that the view's start is exact in a double.
  constexpr int kColumns = 768;
  constexpr int h = 260;
  for (const bool single : {false, true})
    for (const uint32_t divisor : {32u, 8u, 1u}) {  // 1/2, 2 and 16 frames a column
      SCOPED_TRACE(::testing::Message() << (single ? "single sensor, " : "") << divisor);
      DisplayTest::SetUp();
      O().SingleSensorMode = single;
      O().SelectedChannel = 0;
      O().SelectedSensor = 1;
      T().modes.TrendDivisor.store(divisor);
      const int d = T().TrendRowLengthNow();
      std::mt19937 rng(divisor);
      std::uniform_int_distribution<int> value(20, 180);
      const int64_t frames = d + 100 + divisor;  // the rows have wrapped
      for (int64_t f = 1; f <= frames; ++f) {
        for (int k = 0; k < 3; ++k) {
          const int slot = SensorIndex(0, k);
          T().ChannelPresent[0].store(1);
          T().sensors.SensorPresent[slot].store(1);
          T().trend.NoteFrame(slot, static_cast<uint64_t>(f));
          float step = 0;
          T().trend.Append(slot, static_cast<float>(value(rng) + 20 * k), d, &step);
        }
      }
      O().GraphYMin = 0;
      O().GraphYMax = 250;
      O().AutoRange = false;
      // An area whose plot is kColumns wide.
      int w = 900;
      QImage probe(w, h, QImage::Format_RGB32);
      w += kColumns - RenderGraph(probe, T(), O()).plot.width;
      QImage live(w, h, QImage::Format_RGB32);
      const PlotArea plot = RenderGraph(live, T(), O()).plot;
      ASSERT_EQ(plot.width, kColumns);

      const FrameColumns fc{d, kColumns};
      const int64_t emptyColumn = fc.ColumnOf(frames - d + 1);
      const int64_t leftColumn = std::max(emptyColumn, fc.ColumnOf(frames) - kColumns + 1);
      const double first = static_cast<double>(leftColumn) * d / kColumns;
      O().View = View(first, first + d, 0, 250);
      QImage zoomed(w, h, QImage::Format_RGB32);
      EXPECT_EQ(RenderGraph(zoomed, T(), O()).plot, plot);

      // From the first column the live picture draws (its oldest is empty) to
      // its newest.
      const int x0 = plot.left + static_cast<int>(emptyColumn + 1 - leftColumn);
      const std::vector<int> a = CurvePixels(live, x0, plot.left + kColumns - 1, h);
      EXPECT_EQ(CurvePixels(zoomed, x0, plot.left + kColumns - 1, h), a);
      EXPECT_GT(std::count_if(a.begin(), a.end(), [](int c) { return c >= 0; }),
                (single ? 1 : 3) * kColumns);
    }
}

TEST_F(GraphZoom, AViewOfASpectrumsSamplesDrawsItsPicturesCurve) {
  // A spectrum by sample index from 0, D across the plot (the row length
  // for one sensor, the longest spectrum and a margin for many), and a view
  // of samples 0 .. D: the same curve pixels.
  constexpr int kColumns = 768;
  constexpr int h = 260;
  for (const bool single : {false, true}) {
    SCOPED_TRACE(single ? "single sensor" : "many");
    DisplayTest::SetUp();
    T().modes.TrendDivisor.store(16);  // rows of 768: one sample a column for one sensor
    T().modes.DeviceMode.store(kSpectrumMode);
    O().SingleSensorMode = single;
    O().SelectedChannel = 0;
    O().SelectedSensor = 0;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> value(200, 3800);
    for (int c = 0; c < 2; ++c) {
      // 502 samples and the margin: D = 512, 1.5 columns a sample.
      std::vector<float> samples(c == 0 ? 502 : 380);
      for (float& v : samples) v = static_cast<float>(value(rng));
      T().ChannelPresent[c].store(1);
      T().sensors.SensorPresent[SensorIndex(c, 0)].store(1);
      T().trend.StoreSpectrum(SensorIndex(c, 0), samples.data(), static_cast<int>(samples.size()));
    }
    O().GraphYMin = 0;
    O().GraphYMax = 4096;
    int w = 900;
    QImage probe(w, h, QImage::Format_RGB32);
    w += kColumns - RenderGraph(probe, T(), O()).plot.width;
    QImage picture(w, h, QImage::Format_RGB32);
    const PlotArea plot = RenderGraph(picture, T(), O()).plot;
    ASSERT_EQ(plot.width, kColumns);
    const int d = single ? T().TrendRowLengthNow() : O().GraphXSpan;
    ASSERT_EQ(d, single ? 768 : 512);

    O().View = View(0, d, 0, 4096);
    QImage zoomed(w, h, QImage::Format_RGB32);
    EXPECT_EQ(RenderGraph(zoomed, T(), O()).plot, plot);
    const std::vector<int> a = CurvePixels(picture, plot.left, plot.left + kColumns - 1, h);
    EXPECT_EQ(CurvePixels(zoomed, plot.left, plot.left + kColumns - 1, h), a);
    EXPECT_GT(std::count_if(a.begin(), a.end(), [](int c) { return c >= 0; }), 500);
  }
}

TEST_F(GraphZoom, AViewStaysPutWhileAFullRowScrollsUnderIt) {
  const int n = T().TrendRowLengthNow();
  std::mt19937 rng(4);
  std::vector<float> samples = Walk(rng, n + 3000, 1550000.0f);
  AddSensor(0, 0, std::vector<float>(samples.begin(), samples.begin() + n + 500));
  O().GraphYMin = 1549500.0f;
  O().GraphYMax = 1550500.0f;
  const GraphViewport whole = LiveViewport(T(), O());
  // The middle of the row now: still inside it after 2,500 more readings.
  O().View = View(whole.xFirst + 3000, whole.xFirst + 4500, 1549500.0f, 1550500.0f);
  QImage before(600, 240, QImage::Format_RGB32);
  QImage liveBefore(600, 240, QImage::Format_RGB32);
  RenderGraph(before, T(), O());
  DisplayOptions live = O();
  live.View = GraphViewport{};
  RenderGraph(liveBefore, T(), live);

  const int k = SensorIndex(0, 0);
  float step = 0;
  for (int i = n + 500; i < n + 3000; ++i) T().trend.Append(k, samples[i], n, &step);
  QImage after(600, 240, QImage::Format_RGB32);
  QImage liveAfter(600, 240, QImage::Format_RGB32);
  RenderGraph(after, T(), O());
  RenderGraph(liveAfter, T(), live);
  EXPECT_EQ(Differing(before, after), 0);
  EXPECT_GT(Differing(liveBefore, liveAfter), 100);  // the live view did move
  EXPECT_GT(Coloured(after), 300);
}

}  // namespace
}  // namespace fbg::ui::test
