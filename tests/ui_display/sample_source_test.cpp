// The rows the graph draws are SampleSources: the history serves its rows
// numbered by frame, and a zoomed view draws any source of the same frames
// alike (a plain vector here, as a recording read back from its file would be).
#include "ui/graph/sample_source.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <random>
#include <vector>

#include "tests/ui_display/display_fixture.h"
#include "ui/graph/graph_zoom_curve.h"
#include "ui/graph/history_source.h"
#include "ui/graph/whole_curve_buffers.h"

namespace fbg::ui::test {
namespace {

class FramesInMemory final : public SampleSource {
 public:
  FramesInMemory(int64_t first, std::vector<float> values)
      : first_(first), values_(std::move(values)) {}
  int64_t FirstFrame() const override { return first_; }
  int Count() const override { return static_cast<int>(values_.size()); }
  void Read(int64_t from, int64_t to, float* out) const override {
    std::copy(values_.begin() + (from - first_), values_.begin() + (to - first_), out);
  }
  std::optional<int64_t> TimeOf(int64_t) const override { return std::nullopt; }

 private:
  int64_t first_;
  std::vector<float> values_;
};

// The zoomed curve of one source over the given view, alone on white.
QImage Drawn(const Tables& t, DisplayOptions o, const SampleSource& source, bool everySegment) {
  constexpr int w = 600;
  constexpr int h = 260;
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  const ZoomedRow row{&source, 0, 0, CurveQuantity{}};
  ZoomedCurveBuffers zoomed;
  WholeCurveBuffers whole;
  const CurveContext ctx{painter,
                         PixelTarget::Of(image),
                         PlotBetween(w, 60, 30),
                         h,
                         t,
                         o,
                         CurveQuantity{},
                         everySegment ? CurveDrawing::kEverySegment : CurveDrawing::kPerColumn,
                         zoomed,
                         whole};
  DrawZoomedCurve(ctx, 0, row);
  return image;
}

using SampleSources = DisplayTest;

TEST_F(SampleSources, TheHistoryServesItsRowByFrameAndAViewDrawsAnyEqualSourceAlike) {
  const int n = T().TrendRowLengthNow();
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> step(-1.0f, 1.0f);
  std::vector<float> samples(static_cast<size_t>(n) + 777);  // the ring has wrapped
  float v = 100.0f;
  for (float& s : samples) s = v += step(rng);
  AddSensor(0, 0, samples);

  const HistorySource history = HistorySource::Wavelengths(T(), SensorIndex(0, 0));
  ASSERT_EQ(history.Count(), n);
  std::vector<float> row(static_cast<size_t>(n));
  history.Read(history.FirstFrame(), history.EndFrame(), row.data());
  EXPECT_TRUE(std::equal(row.begin(), row.end(), samples.end() - n));
  const FramesInMemory memory(history.FirstFrame(), row);

  struct Case {
    const char* name;
    double from, to;  // parts of the row's frames
    bool everySegment;
  } cases[] = {
      {"the whole row and beyond both ends", -0.2, 1.2, false},
      {"an eighth", 0.4, 0.525, false},
      {"fewer frames than columns", 0.6, 0.62, false},
      {"every segment", 0.3, 0.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayOptions o;
    o.View.zoomed = true;
    o.View.xFirst = history.FirstFrame() + c.from * n;
    o.View.xLast = history.FirstFrame() + c.to * n;
    o.View.yMin = *std::min_element(row.begin(), row.end());
    o.View.yMax = *std::max_element(row.begin(), row.end());
    const QImage a = Drawn(T(), o, history, c.everySegment);
    const QImage b = Drawn(T(), o, memory, c.everySegment);
    int red = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) red += a.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_GT(red, 100);
    EXPECT_EQ(a, b);
  }
}

}  // namespace
}  // namespace fbg::ui::test
