#include "ui/graph/graph_view.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "tests/support/image_pixels.h"
#include "tests/ui_display/display_fixture.h"

namespace fbg::ui::test {
namespace {

using fbg::test::PixelsOf;

using GraphViewTest = DisplayTest;

TEST_F(GraphViewTest, PassShowsAPictureOfTheAreaAndKeepsItWhileRefreshIsOff) {
  GraphView view;
  QSignalSpy resized(&view, &GraphView::AreaResized);
  view.resize(400, 200);
  view.show();
  EXPECT_GE(resized.count(), 1);

  AddSensor(0, 0, std::vector<float>(100, 1537500.0f));
  const GraphPassReport r = view.GraphPass(T(), O());
  EXPECT_TRUE(r.drawn);
  ASSERT_EQ(view.LastImage().size(), QSize(400, 200));
  const QImage first = view.LastImage();
  // The widget paints exactly the last picture.
  EXPECT_EQ(view.grab().toImage().convertToFormat(QImage::Format_RGB32), first);

  O().CurveRefresh = false;
  AddSensor(0, 0, std::vector<float>(100, 1550000.0f));
  EXPECT_FALSE(view.GraphPass(T(), O()).drawn);
  EXPECT_EQ(view.LastImage(), first);
}

TEST_F(GraphViewTest, AResizedAreaShowsTheCurvesBeforeTheNextPass) {
  GraphView view;
  view.resize(400, 200);
  view.show();
  // A ramp inside the default range, so the curve crosses the whole area.
  std::vector<float> ramp;
  for (int i = 0; i < 300; ++i) ramp.push_back(1520000.0f + 100.0f * static_cast<float>(i));
  AddSensor(0, 0, ramp);
  ASSERT_TRUE(view.GraphPass(T(), O()).drawn);
  const QRgb red = qRgb(255, 0, 0);
  ASSERT_GT(PixelsOf(view.grab().toImage(), red), 100);

  // Bigger and smaller, with no pass in between: the curve is painted each time.
  for (QSize size : {QSize(700, 350), QSize(250, 120)}) {
    view.resize(size);
    const QImage shown = view.grab().toImage();
    ASSERT_EQ(shown.size(), size);
    EXPECT_GT(PixelsOf(shown, red), size.width() / 4) << size.width();
  }
  // Nothing the passes own was changed by the paint.
  EXPECT_FLOAT_EQ(O().GraphYMin, 1510000.0f);

  // With "刷新曲线" off the old picture stays, stretched, and is not redrawn
  // from the newer tables.
  O().CurveRefresh = false;
  view.GraphPass(T(), O());
  AddSensor(0, 1, std::vector<float>(300, 1530000.0f));
  view.resize(500, 260);
  EXPECT_GT(PixelsOf(view.grab().toImage(), red), 100);
  EXPECT_EQ(PixelsOf(view.grab().toImage(), qRgb(0, 0, 255)), 0);
}

TEST_F(GraphViewTest, EmptyAreaDrawsNothingAndLeavesTheSpectrumResets) {
  GraphView view;
  view.resize(0, 0);
  T().modes.SpectrumRangeReset.store(1);
  const GraphPassReport r = view.GraphPass(T(), O());
  EXPECT_FALSE(r.drawn);
  EXPECT_TRUE(r.statusWritten);
  EXPECT_EQ(T().modes.SpectrumRangeReset.load(), 1);
  EXPECT_TRUE(view.LastImage().isNull());
  // Painting before any pass shows the axes on white, without a crash.
  view.resize(300, 150);
  EXPECT_FALSE(view.grab().isNull());
}

}  // namespace
}  // namespace fbg::ui::test
