// The view's kept picture against a picture drawn from nothing: after every
// change the live graph can go through, the two are the same pixel for
// pixel, and a steady pass draws only a few columns.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/ui_display/display_fixture.h"
#include "ui/graph/graph_picture.h"

namespace fbg::ui::test {
namespace {

// Fixture that keeps one GraphPicture across every pass of a test, with the region its last pass
// changed, the size of the drawing area and the frame counter that Frame advances; Run acts out
// each step and then checks it with PassAndCompare.
class KeptPicture : public DisplayTest {
 public:
  using DisplayTest::O;
  using DisplayTest::T;

  // One frame: a reading for each sensor of the first `sensors` of channel
  // 0 and 1 (a sensor left out when skip says so), numbered as the receive
  // worker numbers frames.
  void Frame(int sensors, const std::function<bool(int sensor, int64_t frame)>& skip = nullptr) {
    // The counter goes up before any reading, so the first frame is numbered 1 and skip sees the
    // number of the frame being built.
    ++frame_;
    for (int k = 0; k < sensors; ++k) {
      if (skip && skip(k, frame_)) continue;
      // Sensors alternate between the two channels: k = 5 is channel 1, sensor 2, so 9 sensors
      // give channel 0 sensors 0 to 4 and channel 1 sensors 0 to 3.
      const int c = k % 2;
      const int s = k / 2;
      const int slot = SensorIndex(c, s);
      T().ChannelPresent[c].store(1);
      T().sensors.SensorPresent[slot].store(1);
      const double t = static_cast<double>(frame_);
      // Each sensor sits 3000 above the one before, with a slow swing of 2500 and a fast one of
      // 400; the last term adds a sawtooth that follows the frame number modulo 7, scaled by
      // amplitude_.
      const float v =
          static_cast<float>(1530000.0 + 3000.0 * k + 2500.0 * std::sin(0.013 * t + k) +
                             400.0 * std::sin(1.7 * t * (k + 1)) + amplitude_ * (frame_ % 7));
      // The frame number is noted for the slot before its reading is appended.
      T().trend.NoteFrame(slot, static_cast<uint64_t>(frame_));
      float step = 0;
      T().trend.Append(slot, v, T().TrendRowLengthNow(), &step);
    }
  }
  // n = 0 appends nothing, so the next pass sees no new readings.
  void Frames(int n, int sensors) {
    for (int i = 0; i < n; ++i) Frame(sensors);
  }

  // A pass of the kept picture and one of a new picture with the same
  // options, compared; returns whether the kept one drew only part. The
  // kept picture changed nowhere outside the part it says it changed (the
  // part the view copies to the screen).
  bool PassAndCompare(const std::string& what) {
    // Both copies are taken before the kept pass, so the reference pass and the every-sample
    // picture start from the same options the kept picture was given.
    DisplayOptions fresh = O();
    DisplayOptions everyOptions = O();
    // copy() makes a deep copy, so the kept pass cannot change the picture compared against.
    const QImage before = picture_.Image().copy();
    const GraphPassReport kept = picture_.Pass(T(), O(), size_);
    // Kept for Run's area check and for the level-curves test, which reads the rows it covers.
    changedPart_ = picture_.LastChanged();
    // Only a pass that keeps the size can be compared pixel for pixel with the picture before it;
    // after a resize this check is skipped.
    if (before.size() == picture_.Image().size()) {
      int outside = 0;
      for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
          if (before.pixel(x, y) != picture_.Image().pixel(x, y) &&
              !changedPart_.contains(QPoint(x, y)))
            ++outside;
        }
      }
      const QRect bounds = changedPart_.boundingRect();
      EXPECT_EQ(outside, 0) << what << ": pixels changed outside " << changedPart_.rectCount()
                            << " rects within " << bounds.x() << "," << bounds.y() << " "
                            << bounds.width() << "x" << bounds.height();
    }
    // A new picture keeps nothing from earlier passes, so its one pass draws the whole graph.
    GraphPicture reference;
    const GraphPassReport full = reference.Pass(T(), fresh, size_);
    EXPECT_EQ(kept.drawn, full.drawn) << what;
    const QImage& a = picture_.Image();
    const QImage& b = reference.Image();
    EXPECT_EQ(a.size(), b.size()) << what;
    // A size mismatch returns false, so a step that expects a partial pass fails on it too.
    if (a.size() != b.size()) return false;
    int differ = 0;
    QPoint firstDiffering;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        if (a.pixel(x, y) != b.pixel(x, y)) {
          if (differ == 0) firstDiffering = QPoint(x, y);
          ++differ;
        }
      }
    }
    EXPECT_EQ(differ, 0) << what << ": first at " << firstDiffering.x() << ","
                         << firstDiffering.y();
    EXPECT_EQ(kept.layout.legend.size(), full.layout.legend.size()) << what;
    // And a picture of every sample on its own, drawn whole: the reduced
    // columns stand for their samples.
    QImage every(size_, QImage::Format_RGB32);
    // The picture is drawn at size_, which equals the kept picture's size here, since the size
    // check above returned otherwise.
    RenderGraph(every, T(), everyOptions, CurveDrawing::kEverySegment);
    int differEvery = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) differEvery += a.pixel(x, y) != every.pixel(x, y);
    }
    EXPECT_EQ(differEvery, 0) << what << ": against every sample";
    // True when the kept pass redrew only part of the picture.
    return !picture_.LastPassFull();
  }

  // A change to make and whether the pass after it must be partial; a step marked false is only
  // checked for pixel equality.
  struct Step {
    const char* what;
    std::function<void(KeptPicture&)> act;
    bool partial;  // the kept picture draws only some columns
  };
  void Run(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      s.act(*this);
      const bool partial = PassAndCompare(s.what);
      if (s.partial) {
        EXPECT_TRUE(partial) << s.what << ": the whole picture was drawn";
        EXPECT_LT(Area(changedPart_), size_.width() * size_.height())
            << s.what << ": the whole picture was to be shown again";
      }
    }
  }

  // The rectangles a QRegion yields do not overlap, so their summed areas give the region's area.
  static int Area(const QRegion& region) {
    int area = 0;
    for (const QRect& r : region) area += r.width() * r.height();
    return area;
  }

  GraphPicture picture_;
  QRegion changedPart_;
  QSize size_{700, 260};
  int64_t frame_ = 0;
  float amplitude_ = 0.0f;
};

}  // namespace

TEST_F(KeptPicture, EqualsAFullRedrawAfterEveryChange) {
  constexpr int kSensors = 9;
  // Each step gets its own action, which adds n frames of all kSensors sensors.
  auto frames = [](int n) { return [n](KeptPicture& k) { k.Frames(n, kSensors); }; };
  const std::vector<KeptPicture::Step> steps = {
      {"first readings", frames(40), false},
      {"rows filling", frames(57), true},
      {"one frame", frames(1), true},
      {"no new frame", frames(0), true},
      {"rows full", frames(800), false},
      {"rows wrap", frames(13), true},
      {"rows wrap again", frames(300), true},
      {"a sensor missing from some frames",
       [](KeptPicture& k) {
         // The frames before this step number 1211, so these are 1212 to 1231; sensor 3 (channel
         // 1, sensor 1) is left out of the five divisible by 4.
         for (int i = 0; i < 20; ++i)
           k.Frame(kSensors, [](int s, int64_t f) { return s == 3 && f % 4 == 0; });
       },
       false},
      {"after the gap", frames(17), true},
      {"divisor 8", [](KeptPicture& k) { k.T().modes.TrendDivisor.store(8); }, false},
      {"divisor 8, frames", frames(50), false},
      {"divisor 8, steady", frames(23), true},
      {"resized", [](KeptPicture& k) { k.size_ = QSize(913, 300); }, false},
      {"resized, steady", frames(31), true},
      {"range",
       [](KeptPicture& k) {
         auto& o = k.O();
         // Sensors from k = 5 upward sit at or above 1545000, so this range cuts those curves.
         o.GraphYMin = 1525000;
         o.GraphYMax = 1545000;
       },
       false},
      {"range cuts curves, frames", frames(29), false},
      {"curves hidden",
       [](KeptPicture& k) {
         auto& o = k.O();
         o.GraphYMin = 1500000;
         o.GraphYMax = 1600000;
         // Hides all of channel 1 and sensor 1 of channel 0, which is k = 2.
         o.ChannelShown[1] = 0;
         o.CurveHidden[SensorIndex(0, 1)] = true;
       },
       false},
      {"curves hidden, steady", frames(11), true},
      {"curves shown again",
       [](KeptPicture& k) {
         auto& o = k.O();
         o.ChannelShown[1] = 1;
         // Clears every hidden bit at once.
         o.CurveHidden.reset();
       },
       false},
      {"divisor 1 (fewer frames than the rows hold)",
       [](KeptPicture& k) { k.T().modes.TrendDivisor.store(1); }, false},
      {"divisor 1, frames", frames(700), false},
      {"divisor 1, steady", frames(3), true},
      {"automatic range",
       [](KeptPicture& k) {
         k.O().AutoRange = true;
         k.O().DataArrived = true;
         k.O().RangeBoundary = 500;
       },
       false},
      {"automatic range, frames", frames(6), false},
      {"single sensor",
       [](KeptPicture& k) {
         k.O().AutoRange = false;
         k.O().GraphYMin = 1520000;
         k.O().GraphYMax = 1560000;
         k.O().SingleSensorMode = true;
         k.O().SelectedSensor = 1;
       },
       false},
      {"single sensor, frames", frames(21), false},
      {"many sensors again", [](KeptPicture& k) { k.O().SingleSensorMode = false; }, false},
      {"reset", [](KeptPicture& k) { ClearAllTables(k.T()); }, false},
      {"after the reset", frames(60), false},
      {"after the reset, steady", frames(9), true},
      {"spectra",
       [](KeptPicture& k) {
         auto& t = k.T();
         t.modes.DeviceMode.store(kSpectrumMode);
         std::vector<float> s(500);
         for (int i = 0; i < 500; ++i) s[i] = 2000.0f + 1000.0f * std::sin(0.05f * i);
         // One 500-point spectrum for channel 0, sensor 0, in spectrum mode.
         t.trend.StoreSpectrum(SensorIndex(0, 0), s.data(), 500);
       },
       false},
      {"back to wavelengths",
       [](KeptPicture& k) {
         auto& t = k.T();
         t.modes.DeviceMode.store(kWavelengthMode);
         k.O().GraphYMin = 1500000;
         k.O().GraphYMax = 1600000;
         // After the switch back, the tables are cleared and refilled with 100 frames, so the
         // following passes compare pictures with curves in them.
         ClearAllTables(t);
         k.Frames(100, kSensors);
       },
       false},
      {"physical values", [](KeptPicture& k) { k.O().DrawPhysical = true; }, false},
      {"wavelengths again", [](KeptPicture& k) { k.O().DrawPhysical = false; }, false},
      {"wavelengths, steady", frames(5), true},
  };
  Run(steps);
}

// Level curves cross a few rows of the plot; a steady pass shows again only
// those rows, not the whole curves' region, and still equals a full redraw.
TEST_F(KeptPicture, ASteadyPassOfLevelCurvesChangesOnlyTheRowsTheyCross) {
  constexpr int kSensors = 4;
  auto level = [](KeptPicture& k, int n) {
    for (int i = 0; i < n; ++i) {
      ++k.frame_;
      for (int s = 0; s < kSensors; ++s) {
        // Four constant readings on channel 0 at 1520000, 1535000, 1550000 and 1565000, all inside
        // 1500000..1600000, so each curve is a level line.
        const int slot = SensorIndex(0, s);
        k.T().ChannelPresent[0].store(1);
        k.T().sensors.SensorPresent[slot].store(1);
        k.T().trend.NoteFrame(slot, static_cast<uint64_t>(k.frame_));
        float step = 0;
        k.T().trend.Append(slot, 1520000.0f + 15000.0f * static_cast<float>(s),
                           k.T().TrendRowLengthNow(), &step);
      }
    }
  };
  O().GraphYMin = 1500000;
  O().GraphYMax = 1600000;
  level(*this, 300);
  // The first pass draws the whole picture; only the passes after it must be partial.
  PassAndCompare("level curves");
  for (int pass = 0; pass < 3; ++pass) {
    level(*this, 20);
    EXPECT_TRUE(PassAndCompare("level curves, steady"));
    int rows = 0;
    // The heights of the changed rectangles are added up and may be at most two rows per curve, 8
    // for four curves.
    for (const QRect& r : changedPart_) rows += r.height();
    EXPECT_GT(rows, 0);
    EXPECT_LE(rows, 2 * kSensors) << "pass " << pass;
  }
}

}  // namespace fbg::ui::test
