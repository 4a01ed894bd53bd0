// The cursor read-out and the time axis as pure functions of the tables, the
// layout a pass left and the options it drew with: known curves and samples
// with known receive times.

#include "ui/graph/graph_readout.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>

#include "tests/ui_display/display_fixture.h"
#include "ui/graph/graph_axes.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_picture.h"
#include "ui/graph/graph_style.h"
#include "ui/graph/graph_zoom.h"
#include "ui/graph/time_axis.h"

namespace fbg::ui::test {
namespace {

constexpr int kW = 800;
constexpr int kH = 300;
constexpr int kRow = 768;      // TrendDivisor 16
constexpr int kFrames = 1000;  // the rows have scrolled by 232 samples
constexpr int kScrolled = kFrames - kRow;
constexpr int64_t kT0 = 1767225600LL * 1000000000LL;  // a receive time, ns
constexpr int64_t kFrameNs = 10000000;                // 10 ms per frame
constexpr float kBase1 = 1530000.0f;                  // CH1 S1
constexpr float kBase2 = 1545000.0f;                  // CH1 S2

// The value a sensor sent in frame f: constant over blocks of 50 frames, so
// a pixel's sample one either side reads the same.
float ValueOf(float base, int f) { return base + 100.0f * static_cast<float>(f / 50); }

class GraphReadoutTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    T().modes.TrendDivisor.store(16);
    for (int k : {0, 1})
      saved_[k] = {T().sensors.FUNA[k].load(), T().sensors.FUNB[k].load(),
                   T().sensors.FUNC[k].load(), T().sensors.WL0[k].load(), T().sensors.TC[k].load()};
  }
  void TearDown() override {
    for (int k : {0, 1}) {
      T().sensors.FUNA[k] = saved_[k][0];
      T().sensors.FUNB[k] = saved_[k][1];
      T().sensors.FUNC[k] = saved_[k][2];
      T().sensors.WL0[k] = saved_[k][3];
      T().sensors.TC[k] = saved_[k][4];
    }
  }

  // CH1 S1 and S2 as the receive worker fills them: every frame stamped with
  // its receive time, then one sample of each.
  void ReceiveFrames(int frames) {
    T().ChannelPresent[0] = 1;
    for (int k : {0, 1}) T().sensors.SensorPresent[k] = 1;
    for (int f = 0; f < frames; ++f) {
      T().frameTimes.BeginFrame(kT0 + f * kFrameNs);
      for (int k : {0, 1}) {
        T().trend.NoteFrame(k, T().frameTimes.CurrentFrame());
        float step = 0;
        T().trend.Append(k, ValueOf(k == 0 ? kBase1 : kBase2, f), T().TrendRowLengthNow(), &step);
      }
    }
  }

  GraphLayout Render() {
    QImage image(kW, kH, QImage::Format_RGB32);
    return RenderGraph(image, T(), O()).layout;
  }

  // The pixel of logical sample i of a curve of value v.
  static QPoint At(const GraphLayout& l, int i, float v) {
    return QPoint(SampleToX(i, kRow, l.plot), ValueToY(v, l.yMin, l.yMax, l.h));
  }

  std::array<std::array<float, 5>, 2> saved_{};
};

int SampleOfText(const QString& line) {
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("^样本 (-?\\d+)$")).match(line);
  EXPECT_TRUE(m.hasMatch()) << line.toStdString();
  return m.captured(1).toInt();
}

// Pixels of rows 0 .. rows - 1 that differ between a and b other than
// between white and the grid's colour (a grid line that moved).
int NotGridDifferences(const QImage& a, const QImage& b, int rows) {
  const QRgb white = qRgb(255, 255, 255);
  const QRgb grid = kGridColour.rgb();
  int other = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (p != q && !((p == white || p == grid) && (q == white || q == grid))) ++other;
    }
  }
  return other;
}

TEST_F(GraphReadoutTest, TrendAndPhysicalValuesOfTheNearestShownCurve) {
  ReceiveFrames(kFrames);
  constexpr int kSample = 400;  // frame 632: block 12
  const struct Case {
    const char* name;
    bool physical;
    bool hideS2;
    bool single;
    int pointAt;  // 0: S1's point, 1: S2's point
    const char* curve;
  } cases[] = {
      {"at S2", false, false, false, 1, "CH:1 S:2  1546200.000 pm"},
      {"at S1", false, false, false, 0, "CH:1 S:1  1531200.000 pm"},
      {"S2 hidden: S1 is the nearest shown", false, true, false, 1, "CH:1 S:1  1531200.000 pm"},
      {"physical", true, false, false, 1, "CH:1 S:2  6200.000"},
      {"single sensor S1", false, false, true, 1, "CH:1 S:1  1531200.000 pm"},
  };
  for (const Case& c : cases) {
    O() = DisplayOptions{};
    O().DrawPhysical = c.physical;
    O().SingleSensorMode = c.single;
    if (c.hideS2) O().CurveHidden.set(1);
    for (int k : {0, 1}) {
      // Physical value = wavelength - 1,540,000.
      T().sensors.FUNA[k] = 0.0f;
      T().sensors.FUNB[k] = 1.0f;
      T().sensors.FUNC[k] = 0.0f;
      T().sensors.WL0[k] = 1540000.0f;
      T().sensors.TC[k] = 0.0f;
    }
    if (c.physical) {
      O().GraphYMin = -20000.0f;
      O().GraphYMax = 20000.0f;
    }
    const GraphLayout l = Render();
    ASSERT_TRUE(l.drawn) << c.name;
    const float shown = ValueOf(c.pointAt == 0 ? kBase1 : kBase2, kSample + kScrolled) -
                        (c.physical ? 1540000.0f : 0.0f);
    const Readout r = ReadoutAt(T(), l, O(), At(l, kSample, shown));
    ASSERT_TRUE(r.shown) << c.name;
    const QStringList lines = r.text.split('\n');
    ASSERT_EQ(lines.size(), 3) << c.name << ": " << r.text.toStdString();
    const int sample = SampleOfText(lines[0]);
    EXPECT_NEAR(sample, kSample, 1) << c.name;
    // The time of that sample, as clock time and as seconds before the newest.
    const int64_t ns = kT0 + (sample + kScrolled) * kFrameNs;
    const QString clock =
        QDateTime::fromMSecsSinceEpoch(ns / 1000000).toString(QStringLiteral("hh:mm:ss.zzz"));
    const QString before = QString::number(-(kRow - 1 - sample) * 0.01, 'f', 3);
    EXPECT_EQ(lines[1], QStringLiteral("%1  (%2 s)").arg(clock, before)) << c.name;
    EXPECT_EQ(lines[2], QString::fromUtf8(c.curve)) << c.name;
  }
}

TEST_F(GraphReadoutTest, AbsoluteSamplesOfAZoomedViewReadTheSameSamples) {
  ReceiveFrames(kFrames);
  GraphLayout l = Render();
  const QPoint p = At(l, 400, ValueOf(kBase2, 400 + kScrolled));
  const Readout live = ReadoutAt(T(), l, O(), p);
  // The same stretch numbered by frame, as a zoomed view numbers it.
  const auto oldest = static_cast<double>(T().trend.NewestFrame(1) - (kRow - 1));
  l.absoluteX = true;
  l.xFirst = oldest;
  l.xLast = oldest + kRow;
  const Readout zoomed = ReadoutAt(T(), l, O(), p);
  const QStringList a = live.text.split('\n');
  const QStringList b = zoomed.text.split('\n');
  ASSERT_EQ(a.size(), 3);
  ASSERT_EQ(b.size(), 3);
  EXPECT_EQ(SampleOfText(b[0]), SampleOfText(a[0]) + static_cast<int>(oldest));
  EXPECT_EQ(b[1], a[1]);
  EXPECT_EQ(b[2], a[2]);
}

TEST_F(GraphReadoutTest, SpectrumSampleAndIntensityWithoutTime) {
  T().modes.DeviceMode.store(kSpectrumMode);
  std::vector<float> spectrum(1000);
  for (int i = 0; i < 1000; ++i)
    spectrum[i] = static_cast<float>(100 * (i / 100));  // steps of 100 samples
  AddSpectrum(2, spectrum);
  O().GraphYMin = 0.0f;
  O().GraphYMax = 4096.0f;
  const GraphLayout l = Render();
  ASSERT_TRUE(l.quantity.Spectrum());
  const int span = O().GraphXSpan;  // 1010 samples across the plot
  const QPoint p(SampleToX(450, span, l.plot), ValueToY(400.0f, l.yMin, l.yMax, l.h));
  const Readout r = ReadoutAt(T(), l, O(), p);
  const QStringList lines = r.text.split('\n');
  ASSERT_EQ(lines.size(), 2) << r.text.toStdString();
  EXPECT_NEAR(SampleOfText(lines[0]), 450, 1);
  EXPECT_EQ(lines[1], QStringLiteral("CH:3  强度 400"));
}

TEST_F(GraphReadoutTest, NothingOffThePlotOrBeforeTheFirstPicture) {
  ReceiveFrames(100);
  const GraphLayout l = Render();
  for (QPoint p : {QPoint(l.plot.left - 1, 100), QPoint(l.plot.Right() + 1, 100),
                   QPoint(200, kGraphMargin - 1), QPoint(200, AxisY(kH) + 1)}) {
    EXPECT_FALSE(ReadoutAt(T(), l, O(), p).shown) << p.x() << "," << p.y();
  }
  EXPECT_FALSE(ReadoutAt(T(), GraphLayout{}, O(), QPoint(200, 100)).shown);
  // Right of the newest sample: the position, but no curve there.
  const Readout r = ReadoutAt(T(), l, O(), QPoint(l.plot.Right() - 2, 100));
  ASSERT_TRUE(r.shown);
  EXPECT_FALSE(r.curve);
}

double SecondsOf(const QString& text) {
  EXPECT_TRUE(text.endsWith(QStringLiteral(" s"))) << text.toStdString();
  return text.chopped(2).toDouble();
}

// The labelled columns of a time axis (one text per plot column): the
// column's offset from the Y axis and its text.
std::vector<std::pair<int, QString>> Labelled(const std::vector<QString>& texts) {
  std::vector<std::pair<int, QString>> out;
  for (size_t k = 0; k < texts.size(); ++k) {
    if (!texts[k].isEmpty()) out.emplace_back(static_cast<int>(k), texts[k]);
  }
  return out;
}

// Milliseconds of the local time of day a clock label ("hh:mm:ss.z") names.
int64_t ClockMs(const QString& text) {
  const QTime t = QTime::fromString(
      text, text.size() > 8 ? QStringLiteral("hh:mm:ss.z") : QStringLiteral("hh:mm:ss"));
  EXPECT_TRUE(t.isValid()) << text.toStdString();
  return t.msecsSinceStartOfDay();
}

TEST_F(GraphReadoutTest, TimeAxisLabelsFromKnownReceiveTimes) {
  ReceiveFrames(kFrames);
  O().XAxis = XAxisKind::kSecondsBefore;
  const GraphLayout l = Render();
  const std::vector<QString> before = TimeAxisTexts(T(), l, O());
  ASSERT_EQ(before.size(), static_cast<size_t>(l.plot.width) + 1);
  // 7.7 s over the plot, a label per 100 pixels at most: at whole seconds
  // before the newest sample (a round step apart, the newest "0 s"), each
  // under the sample of its time.
  const std::vector<std::pair<int, QString>> seconds = Labelled(before);
  ASSERT_GE(seconds.size(), 3u);
  const double step = SecondsOf(seconds[1].second) - SecondsOf(seconds[0].second);
  EXPECT_TRUE(step == 1.0 || step == 2.0 || step == 5.0) << step;
  EXPECT_EQ(seconds.back().second, QStringLiteral("0 s"));
  for (size_t k = 0; k < seconds.size(); ++k) {
    SCOPED_TRACE(seconds[k].second.toStdString());
    if (k > 0) {
      EXPECT_DOUBLE_EQ(SecondsOf(seconds[k].second) - SecondsOf(seconds[k - 1].second), step);
    }
    const double sample = std::floor(SampleAtX(l, l.plot.left + seconds[k].first) + 0.5);
    EXPECT_NEAR((sample - (kRow - 1)) * 0.01, SecondsOf(seconds[k].second), 0.015);
  }

  // The clock labels fall on whole seconds of the clock, with the same step.
  O().XAxis = XAxisKind::kClockTime;
  const std::vector<QString> clock = TimeAxisTexts(T(), l, O());
  ASSERT_EQ(clock.size(), before.size());
  const std::vector<std::pair<int, QString>> times = Labelled(clock);
  ASSERT_GE(times.size(), 3u);
  for (size_t k = 0; k < times.size(); ++k) {
    SCOPED_TRACE(times[k].second.toStdString());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(times[k].second)
                    .hasMatch());
    if (k > 0) {
      EXPECT_EQ(ClockMs(times[k].second) - ClockMs(times[k - 1].second),
                static_cast<int64_t>(step * 1000));
    }
  }
}

TEST_F(GraphReadoutTest, UnderTheTimeAxisTheGridStandsAtItsLabelledColumns) {
  ReceiveFrames(kFrames);
  const auto newest = static_cast<int64_t>(T().trend.NewestFrame(0));
  const struct {
    const char* name;
    bool single;
    bool zoomed;
  } cases[] = {{"live", false, false}, {"single sensor", true, false}, {"zoomed", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    O() = DisplayOptions{};
    O().XAxis = XAxisKind::kSecondsBefore;
    O().SingleSensorMode = c.single;
    if (c.zoomed) {
      O().View.zoomed = true;
      O().View.xFirst = static_cast<double>(newest) - 700;
      O().View.xLast = static_cast<double>(newest) - 100;
      O().View.yMin = kBase1 - 1000.0f;
      O().View.yMax = kBase2 + 5000.0f;
    }
    QImage image(kW, kH, QImage::Format_RGB32);
    const GraphLayout l = RenderGraph(image, T(), O()).layout;
    const std::vector<QString> texts = TimeAxisTexts(T(), l, O());
    std::vector<int> labelled;
    for (const auto& [k, text] : Labelled(texts)) {
      if (k > 0 && k < l.plot.width) labelled.push_back(l.plot.left + k);
    }
    ASSERT_GE(labelled.size(), 2u);
    // A row of the plot between horizontal grid lines, without curves: its
    // grid pixels are the vertical lines.
    int checked = 0;
    for (int y = kGraphMargin + 1; y < AxisY(kH); ++y) {
      std::vector<int> grid;
      bool other = false;
      for (int x = l.plot.left + 1; x < l.plot.Right(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (p == kGridColour.rgb()) {
          grid.push_back(x);
        } else if (p != qRgb(255, 255, 255)) {
          other = true;
        }
      }
      if (other || grid.size() > labelled.size() + 2) continue;
      EXPECT_EQ(grid, labelled) << "row " << y;
      ++checked;
    }
    EXPECT_GT(checked, 10);
  }
}

TEST_F(GraphReadoutTest, TimeAxisLeavesTicksWithoutTimeAndFallsBackToSamples) {
  // A row not yet full: no time right of its newest sample.
  ReceiveFrames(300);
  O().XAxis = XAxisKind::kSecondsBefore;
  const GraphLayout l = Render();
  const std::vector<QString> texts = TimeAxisTexts(T(), l, O());
  ASSERT_FALSE(texts.empty());
  const std::vector<std::pair<int, QString>> labelled = Labelled(texts);
  ASSERT_FALSE(labelled.empty());
  EXPECT_EQ(SecondsOf(labelled.back().second), 0.0);  // the newest sample's column
  EXPECT_LE(l.plot.left + labelled.back().first, SampleToX(299, kRow, l.plot) + 1);

  // Sample numbers: the samples axis, spectra, and curves no frame stamped.
  O().XAxis = XAxisKind::kSamples;
  EXPECT_TRUE(TimeAxisTexts(T(), l, O()).empty());
  O().XAxis = XAxisKind::kClockTime;
  GraphLayout spectrum = l;
  spectrum.quantity = CurveQuantity{CurveQuantity::Kind::kSpectrum};
  EXPECT_TRUE(TimeAxisTexts(T(), spectrum, O()).empty());
  ClearAllTables(T());
  AddSensor(9, 0, std::vector<float>(200, 1540000.0f));  // never stamped
  EXPECT_TRUE(TimeAxisTexts(T(), Render(), O()).empty());
}

TEST_F(GraphReadoutTest, AZoomedViewLabelsItsTicksWithTheTimesOfTheirFrames) {
  ReceiveFrames(kFrames);
  // Frame first + f arrived at kT0 + f * kFrameNs; the rows hold the last kRow.
  const auto newest = static_cast<int64_t>(T().trend.NewestFrame(0));
  const int64_t first = newest - (kFrames - 1);
  auto receivedAt = [&](int64_t frame) { return kT0 + (frame - first) * kFrameNs; };
  const struct {
    double from, to;  // the view, in frames after the first
    bool beyondNewest;
  } views[] = {{500, 600, false}, {kFrames - 50, kFrames + 150, true}};
  for (const auto& v : views) {
    SCOPED_TRACE(v.from);
    O() = DisplayOptions{};
    O().View.zoomed = true;
    O().View.xFirst = static_cast<double>(first) + v.from;
    O().View.xLast = static_cast<double>(first) + v.to;
    O().View.yMin = kBase1 - 1000.0f;
    O().View.yMax = kBase2 + 5000.0f;
    O().XAxis = XAxisKind::kSecondsBefore;
    QImage seconds(kW, kH, QImage::Format_RGB32);
    const GraphLayout l = RenderGraph(seconds, T(), O()).layout;
    const std::vector<QString> before = TimeAxisTexts(T(), l, O());
    ASSERT_EQ(before.size(), static_cast<size_t>(l.plot.width) + 1);
    O().XAxis = XAxisKind::kClockTime;
    QImage clockImage(kW, kH, QImage::Format_RGB32);
    RenderGraph(clockImage, T(), O());
    const std::vector<QString> clock = TimeAxisTexts(T(), l, O());
    ASSERT_EQ(clock.size(), before.size());
    bool beyond = false;
    for (size_t k = 0; k < before.size(); ++k) {
      const auto frame =
          static_cast<int64_t>(std::floor(SampleAtX(l, l.plot.left + static_cast<int>(k)) + 0.5));
      if (frame > newest) {  // no sample there yet
        EXPECT_TRUE(before[k].isEmpty()) << frame;
        EXPECT_TRUE(clock[k].isEmpty()) << frame;
        beyond = true;
        continue;
      }
      if (!before[k].isEmpty()) {
        // A round time, reached by the frame under its column.
        EXPECT_NEAR(SecondsOf(before[k]), static_cast<double>(frame - newest) * 0.01, 0.011)
            << before[k].toStdString();
      }
      if (!clock[k].isEmpty()) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(receivedAt(frame) / 1000000);
        EXPECT_TRUE(clock[k].startsWith(at.toString(QStringLiteral("hh:mm:ss"))))
            << clock[k].toStdString();
      }
    }
    EXPECT_EQ(beyond, v.beyondNewest);
    // The labels drawn are those texts, at their columns; only the axis's
    // ticks and labels change.
    const std::vector<XLabel> labels =
        ZoomedXLabels(QFontMetrics(GraphFont()), kW, kH, l.plot, O().View, clock);
    ASSERT_GE(labels.size(), v.beyondNewest ? 1u : 3u);
    for (const XLabel& label : labels) {
      EXPECT_EQ(clock[static_cast<size_t>(label.rect.left() - l.plot.left)], label.text);
    }
    // Above the axis's ticks only the grid's vertical lines, which follow
    // the labels, may move.
    const int ticksTop = AxisY(kH) - kXMajorTickLength;
    EXPECT_EQ(NotGridDifferences(seconds, clockImage, ticksTop), 0);
    EXPECT_NE(seconds, clockImage);
  }
  // A view where no sample has a time keeps sample numbers.
  O().View.xFirst = static_cast<double>(newest) + 100;
  O().View.xLast = static_cast<double>(newest) + 200;
  QImage image(kW, kH, QImage::Format_RGB32);
  EXPECT_TRUE(TimeAxisTexts(T(), RenderGraph(image, T(), O()).layout, O()).empty());
}

TEST_F(GraphReadoutTest, TimeLabelsChangeOnlyTheLabelsUnderTheAxisAndNeverOverlap) {
  ReceiveFrames(kFrames);
  QImage samples(kW, kH, QImage::Format_RGB32);
  RenderGraph(samples, T(), O());
  O().XAxis = XAxisKind::kClockTime;
  QImage times(kW, kH, QImage::Format_RGB32);
  const GraphLayout l = RenderGraph(times, T(), O()).layout;
  // Above the axis's ticks, which stand at round times now, nothing changes
  // but the grid's vertical lines, which follow them.
  const int ticksTop = AxisY(kH) - kXMajorTickLength;
  EXPECT_EQ(NotGridDifferences(samples, times, ticksTop), 0);
  EXPECT_NE(samples.copy(0, 0, kW, ticksTop), times.copy(0, 0, kW, ticksTop));
  EXPECT_NE(samples, times);

  const std::vector<QString> texts = TimeAxisTexts(T(), l, O());
  const std::vector<QRect> rects =
      XTextLabelRects(QFontMetrics(GraphFont()), kW, kH, l.plot, texts);
  QRect previous;
  for (const QRect& r : rects) {
    if (r.isNull()) continue;
    EXPECT_LE(r.right(), l.plot.Right());  // not past the arrow's tip
    if (!previous.isNull()) {
      EXPECT_GT(r.left(), previous.right());
    }
    previous = r;
  }
  EXPECT_FALSE(previous.isNull());
}

}  // namespace
}  // namespace fbg::ui::test

namespace fbg::ui::test {
namespace {

using HiddenCurveTest = DisplayTest;

// Automatic ranging takes only what is drawn: a hidden curve neither widens
// the range nor is drawn.
TEST_F(HiddenCurveTest, AHiddenCurveIsNotRanged) {
  T().modes.TrendDivisor.store(16);
  AddSensor(0, 0, std::vector<float>(100, 1530000.0f));
  AddSensor(0, 1, std::vector<float>(100, 1545000.0f));
  const struct {
    int hidden;  // slot; -1 none
    float lo, hi;
  } cases[] = {
      {-1, 1530000.0f - 2.0f, 1545000.0f + 2.0f},
      {1, 1530000.0f - 2.0f, 1530000.0f + 2.0f},
      {0, 1545000.0f - 2.0f, 1545000.0f + 2.0f},
  };
  for (const auto& c : cases) {
    O() = DisplayOptions{};
    O().AutoRange = true;
    O().DataArrived = true;
    if (c.hidden >= 0) O().CurveHidden.set(static_cast<size_t>(c.hidden));
    QImage image(600, 260, QImage::Format_RGB32);
    RenderGraph(image, T(), O());
    EXPECT_FLOAT_EQ(O().GraphYMin, c.lo) << c.hidden;
    EXPECT_FLOAT_EQ(O().GraphYMax, c.hi) << c.hidden;
  }
}

}  // namespace
}  // namespace fbg::ui::test
