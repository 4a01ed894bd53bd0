// The pointer over the real graph widget, driven by QTest events: the
// cross-hair and its read-out follow the mouse, and legend clicks switch a
// curve off and on.

#include "ui/graph/graph_pointer.h"

#include <gtest/gtest.h>

#include <QTest>

#include "tests/support/image_pixels.h"
#include "tests/ui_display/display_fixture.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_view.h"

namespace fbg::ui::test {
namespace {

using fbg::test::PixelsOf;

using GraphPointerTest = DisplayTest;

TEST_F(GraphPointerTest, HoveringShowsTheCrossHairAndTheNearestCurvesValue) {
  T().modes.TrendDivisor.store(16);
  AddSensor(0, 0, std::vector<float>(500, 1530000.0f));
  AddSensor(0, 1, std::vector<float>(500, 1545000.0f));
  GraphView view;
  view.resize(800, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_TRUE(view.GraphPass(T(), O()).drawn);
  const GraphLayout& l = view.LastLayout();
  ASSERT_TRUE(l.drawn);
  const QImage picture = view.LastImage();

  const QPoint onS2(SampleToX(300, 768, l.plot), ValueToY(1545000.0f, l.yMin, l.yMax, l.h) + 2);
  QTest::mouseMove(&view, onS2);
  QApplication::processEvents();
  const QString text = view.Pointer().ReadoutText();
  EXPECT_TRUE(text.startsWith(QStringLiteral("样本 "))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("CH:1 S:2  1545000.000 pm"))) << text.toStdString();
  const QImage shown = view.grab().toImage();
  EXPECT_GT(PixelsOf(shown, qRgb(96, 96, 96)), l.plot.width / 3);  // the dashed cross-hair

  // Off the plot: no read-out, the picture alone.
  QTest::mouseMove(&view, QPoint(3, 3));
  QApplication::processEvents();
  EXPECT_TRUE(view.Pointer().ReadoutText().isEmpty());
  EXPECT_EQ(view.grab().toImage().convertToFormat(QImage::Format_RGB32), picture);
}

TEST_F(GraphPointerTest, LegendClickHidesTheCurveAndASecondClickBringsItBack) {
  T().modes.TrendDivisor.store(16);
  std::vector<float> ramp;
  for (int i = 0; i < 700; ++i) ramp.push_back(1520000.0f + 50.0f * static_cast<float>(i));
  AddSensor(0, 0, ramp);
  AddSensor(0, 1, std::vector<float>(700, 1545000.0f));
  GraphView view;
  view.resize(800, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // What the window does with a click on a legend line.
  int clicks = 0;
  QObject::connect(&view, &GraphView::LegendLineClicked, [&](int c, int s) {
    ++clicks;
    O().CurveHidden.flip(static_cast<size_t>(SensorIndex(c, s)));
    view.GraphPass(T(), O());
  });
  view.GraphPass(T(), O());
  const QImage before = view.LastImage();
  const QRgb red = qRgb(255, 0, 0);
  const QRgb blue = qRgb(0, 0, 255);
  ASSERT_GT(PixelsOf(before, blue), 300);
  ASSERT_EQ(view.LastLayout().legend.size(), 2u);
  const LegendHit s2 = view.LastLayout().legend[1];
  ASSERT_EQ(s2.sensor, 1);

  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, s2.rect.center());
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(O().CurveHidden[1]);
  const QImage hidden = view.LastImage();
  EXPECT_EQ(PixelsOf(hidden, blue), 0);  // curve and legend text gone in blue
  // The other curve as it was, where the hidden one no longer covers it.
  EXPECT_GE(PixelsOf(hidden, red), PixelsOf(before, red));
  EXPECT_GT(PixelsOf(hidden, qRgb(160, 160, 160)), 10);  // its legend line, greyed and struck
  ASSERT_EQ(view.LastLayout().legend.size(), 2u);
  EXPECT_EQ(view.LastLayout().legend[1].rect, s2.rect);

  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, s2.rect.center());
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(view.LastImage(), before);

  // A click beside the legend is no legend click.
  QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier,
                    QPoint(view.LastLayout().plot.left + 50, 100));
  EXPECT_EQ(clicks, 2);
}

}  // namespace
}  // namespace fbg::ui::test
