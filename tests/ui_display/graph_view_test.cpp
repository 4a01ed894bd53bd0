#include "ui/graph/graph_view.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "tests/ui_display/display_fixture.h"

namespace fbg::ui::test {
namespace {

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
