// The view's kept picture against pictures drawn whole from every sample:
// each scenario runs twice on the same readings, once through a picture
// kept from pass to pass and once drawing each pass anew with every sample
// its own column entry; every picture must be the same pixel for pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/ui_display/display_fixture.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_picture.h"

namespace fbg::ui::test {
namespace {

constexpr int kSensors = 6;
constexpr int kH = 300;

// What happens before a pass.
struct Step {
  int appends = 0;       // readings appended to every sensor
  uint32_t divisor = 0;  // 0: unchanged
  int w = 683;
  bool reset = false;  // every row cleared first
  bool physical = false;
  bool autoRange = false;
  float rangeShift = 0;  // added to both ends of the range
  int h = kH;
};

struct Scenario {
  const char* name;
  uint32_t divisor;
  std::vector<Step> steps;
};

class GraphIncremental : public DisplayTest {
 protected:
  // Random walks with spikes above the range, the odd NaN, and a run of
  // zeros (signed zero extremes under automatic ranging) in the physical
  // quantity of sensor 0, whose WL0 is its usual wavelength.
  float Next(int sensor) {
    std::normal_distribution<float> step(0.0f, 3.0f);
    std::uniform_int_distribution<int> odd(0, 400);
    float& v = walk_[sensor];
    v += step(rng_);
    const int roll = odd(rng_);
    if (roll == 0) return std::numeric_limits<float>::quiet_NaN();
    if (roll < 3) return v + 400.0f;
    if (sensor == 0 && roll < 40) return 1550000.0f;
    return v;
  }

  std::vector<QImage> Run(const Scenario& sc, bool keep) {
    DisplayTest::SetUp();
    GraphPicture picture;
    rng_.seed(11);
    for (int s = 0; s < kSensors; ++s) {
      walk_[s] = 1550000.0f + 30.0f * static_cast<float>(s);
      const int slot = SensorIndex(s / 3, s % 3);
      T().ChannelPresent[s / 3].store(1);
      T().sensors.SensorPresent[slot].store(1);
      T().sensors.FUNB[slot].store(0.5f);
      T().sensors.WL0[slot].store(1550000.0f);
    }
    T().modes.TrendDivisor.store(sc.divisor);
    O().DataArrived = true;
    O().RangeBoundary = 1.0f;
    std::vector<QImage> pictures;
    for (const Step& step : sc.steps) {
      if (step.reset) {
        for (int s = 0; s < kSensors; ++s)
          T().trend.ClearRow(SensorIndex(s / 3, s % 3), T().TrendRowLengthNow());
      }
      if (step.divisor != 0) T().modes.TrendDivisor.store(step.divisor);
      for (int k = 0; k < step.appends; ++k) {
        for (int s = 0; s < kSensors; ++s) {
          float change = 0;
          T().trend.Append(SensorIndex(s / 3, s % 3), Next(s), T().TrendRowLengthNow(), &change);
        }
      }
      O().DrawPhysical = step.physical;
      O().AutoRange = step.autoRange;
      if (!step.autoRange) {
        O().GraphYMin = (step.physical ? -40.0f : 1549980.0f) + step.rangeShift;
        O().GraphYMax = (step.physical ? 80.0f : 1550160.0f) + step.rangeShift;
      }
      const QSize size(step.w, step.h);
      if (keep) {
        picture.Pass(T(), O(), size);
        pictures.push_back(picture.Image().copy());
      } else {
        QImage image(size, QImage::Format_RGB32);
        RenderWholeGraph(image, T(), O(), CurveDrawing::kEverySegment);
        pictures.push_back(image);
      }
    }
    return pictures;
  }

  std::mt19937 rng_;
  float walk_[kSensors] = {};
};

TEST_F(GraphIncremental, AKeptPictureDrawsWhatEverySampleDrawnWholeDraws) {
  const Scenario scenarios[] = {
      {"growing rows, a few readings a pass, into the wrap and on",
       4,
       {{2000}, {16}, {1}, {300}, {700}, {16}, {16}, {3072}, {0}, {5}}},
      {"divisor changes while the rows grow and scroll",
       2,
       {{5000},
        {16},
        {.appends = 16, .divisor = 4},
        {16},
        {.appends = 0, .divisor = 1},
        {16},
        {.appends = 8000},
        {.appends = 16, .divisor = 8}}},
      {"the area resized between passes",
       4,
       {{1500},
        {.appends = 16, .w = 500},
        {.appends = 16, .w = 500},
        {.appends = 0, .w = 900},
        {16}}},
      {"rows cleared and filled past their old end within one pass",
       4,
       {{1000}, {.appends = 1200, .reset = true}, {16}}},
      {"the range and the height changed between passes",
       4,
       {{1500},
        {.appends = 16, .rangeShift = 7},
        {.appends = 16, .h = 340},
        {.appends = 0, .rangeShift = -20},
        {16},
        {.appends = 3100, .rangeShift = -20}}},
      {"automatic range and physical quantities",
       4,
       {{1800},
        {.appends = 16, .autoRange = true},
        {.appends = 16, .autoRange = true},
        {.appends = 16, .physical = true},
        {.appends = 16, .physical = true, .autoRange = true},
        {16}}},
  };
  for (const Scenario& sc : scenarios) {
    SCOPED_TRACE(sc.name);
    const std::vector<QImage> kept = Run(sc, true);
    const std::vector<QImage> full = Run(sc, false);
    ASSERT_EQ(kept.size(), full.size());
    for (size_t p = 0; p < kept.size(); ++p) {
      SCOPED_TRACE(::testing::Message() << "pass " << p);
      ASSERT_EQ(kept[p].size(), full[p].size());
      int differing = 0;
      int coloured = 0;
      for (int y = 0; y < kept[p].height(); ++y) {
        for (int x = 0; x < kept[p].width(); ++x) {
          differing += kept[p].pixel(x, y) != full[p].pixel(x, y);
          const QColor c = full[p].pixelColor(x, y);
          coloured += c.saturation() > 200;
        }
      }
      EXPECT_EQ(differing, 0);
      // Guard against comparing two pictures without curves.
      EXPECT_GT(coloured, 100);
    }
  }
}

}  // namespace
}  // namespace fbg::ui::test
