// Zoom and pan on the real graph widget, driven by real mouse, wheel and key
// events on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QRubberBand>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "tests/ui_display/display_fixture.h"
#include "ui/graph/graph_view.h"
#include "ui/graph/graph_zoom.h"

namespace fbg::ui::test {
namespace {

constexpr int kW = 700;
constexpr int kH = 300;
constexpr QRgb kRed = 0xffff0000;

class GraphViewZoom : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    T().modes.TrendDivisor.store(16);  // rows of 768
    // Past the row's length (the ring has wrapped): a slow wave with one
    // spike at the newest sample's distance kSpikeAge.
    const int n = T().TrendRowLengthNow();
    std::vector<float> samples;
    for (int i = 0; i < n + 300; ++i) {
      samples.push_back(1537500.0f + 8000.0f * std::sin(0.01f * static_cast<float>(i)));
    }
    samples[samples.size() - 1 - kSpikeAge] = 1560000.0f;
    AddSensor(0, 0, samples);
    view_ = std::make_unique<GraphView>();
    // As the window does: the view chosen on the widget is drawn by the passes.
    QObject::connect(view_.get(), &GraphView::ViewChanged,
                     [this](const GraphViewport& v) { O().View = v; });
    view_->resize(kW, kH);
    view_->show();
    ASSERT_TRUE(view_->GraphPass(T(), O()).drawn);
    live_ = view_->LastImage();
  }
  void TearDown() override { view_.reset(); }

  GraphView& V() { return *view_; }
  const PlotArea& Plot() { return view_->LastLayout().plot; }
  // The view the live picture shows, as the widget zooms from it.
  GraphViewport Live() { return LiveViewport(T(), O()); }
  QPoint PlotPoint(double fx, double fy) {
    return QPoint(Plot().left + static_cast<int>(fx * Plot().width),
                  kGraphMargin + static_cast<int>(fy * PlotHeight(kH)));
  }
  void Wheel(QPoint at, int delta, Qt::KeyboardModifiers mods) {
    QWheelEvent e(QPointF(at), QPointF(V().mapToGlobal(at)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view_.get(), &e);
  }
  static void ExpectView(const GraphViewport& got, const GraphViewport& want) {
    EXPECT_TRUE(got.zoomed);
    EXPECT_NEAR(got.xFirst, want.xFirst, 1e-6);
    EXPECT_NEAR(got.xLast, want.xLast, 1e-6);
    EXPECT_FLOAT_EQ(got.yMin, want.yMin);
    EXPECT_FLOAT_EQ(got.yMax, want.yMax);
  }
  // The column of the spike: the column of the topmost red pixel in the plot.
  int SpikeColumn(const QImage& image) {
    for (int y = kGraphMargin; y < AxisY(kH); ++y) {
      for (int x = Plot().left + 1; x < Plot().Right(); ++x) {
        if (image.pixel(x, y) == kRed) return x;
      }
    }
    return -1;
  }

  static constexpr int kSpikeAge = 200;
  std::unique_ptr<GraphView> view_;
  QImage live_;
};

TEST_F(GraphViewZoom, WheelZoomsAroundTheCursorAlongTheAxesItsModifiersChoose) {
  struct Case {
    Qt::KeyboardModifiers mods;
    double fx, fy;
  } cases[] = {{Qt::NoModifier, kZoomStep, 1},
               {Qt::ControlModifier, 1, kZoomStep},
               {Qt::ShiftModifier, kZoomStep, kZoomStep}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mods.toInt());
    V().SetView(GraphViewport{});
    const GraphViewport from = Live();
    // The cursor on the spike's sample, a little above the middle.
    const int spikeX = SpikeColumn(live_);
    ASSERT_GT(spikeX, Plot().left);
    const QPoint at(spikeX, kGraphMargin + PlotHeight(kH) / 3);
    Wheel(at, kWheelNotch, c.mods);
    const GraphViewport& to = V().View();
    ExpectView(to, ZoomedAround(from, Plot(), kH, at.x(), at.y(), c.fx, c.fy));
    EXPECT_NEAR(SampleAtPixel(to, Plot(), at.x()), SampleAtPixel(from, Plot(), at.x()), 1e-6);
    EXPECT_NEAR(ValueAtPixel(to, kH, at.y()), ValueAtPixel(from, kH, at.y()), 0.25);
    // The spike's column stays under the cursor (its sample may move right
    // within the wider pixel it now spans, and the live picture's columns,
    // bound to frames, may have put it one column right of the sample's
    // place) and the window learned the view.
    const int moved = SpikeColumn(V().LastImage());
    EXPECT_GE(moved, spikeX - 1);
    EXPECT_LE(moved, spikeX + 1);
    EXPECT_EQ(O().View, to);
  }
}

TEST_F(GraphViewZoom, ABoxDrawnWithTheRightButtonOrShiftLeftBecomesTheView) {
  struct Case {
    Qt::MouseButton button;
    Qt::KeyboardModifiers mods;
  } cases[] = {{Qt::RightButton, Qt::NoModifier}, {Qt::LeftButton, Qt::ShiftModifier}};
  for (const Case& c : cases) {
    V().SetView(GraphViewport{});
    const GraphViewport from = Live();
    const QPoint a = PlotPoint(0.6, 0.7);
    const QPoint b = PlotPoint(0.2, 0.25);
    QTest::mousePress(&V(), c.button, c.mods, a);
    QTest::mouseMove(&V(), (a + b) / 2);
    QTest::mouseMove(&V(), b);
    QRubberBand* band = V().findChild<QRubberBand*>();
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->isVisible());
    EXPECT_EQ(band->geometry(), QRect(a, b).normalized());
    EXPECT_FALSE(V().View().zoomed);  // nothing changes before the release
    QTest::mouseRelease(&V(), c.button, c.mods, b);
    EXPECT_FALSE(band->isVisible());
    ExpectView(V().View(), BoxedView(from, Plot(), kH, a.x(), a.y(), b.x(), b.y()));
    EXPECT_DOUBLE_EQ(V().View().xFirst, SampleAtPixel(from, Plot(), b.x()));
    EXPECT_FLOAT_EQ(V().View().yMax, static_cast<float>(ValueAtPixel(from, kH, b.y())));
  }
}

TEST_F(GraphViewZoom, LeftDragPansTheDataWithThePointer) {
  // From a zoomed view, so that panning shows samples off the live picture.
  Wheel(PlotPoint(0.5, 0.5), 3 * kWheelNotch, Qt::ShiftModifier);
  const GraphViewport from = V().View();
  const QPoint a = PlotPoint(0.5, 0.5);
  const QPoint b = a + QPoint(-120, 40);
  QTest::mousePress(&V(), Qt::LeftButton, Qt::NoModifier, a);
  QTest::mouseMove(&V(), a + QPoint(-60, 20));
  const QImage halfway = V().LastImage();
  QTest::mouseMove(&V(), b);
  QTest::mouseRelease(&V(), Qt::LeftButton, Qt::NoModifier, b);
  ExpectView(V().View(), PannedBy(from, Plot(), kH, -120, 40));
  EXPECT_GT(V().View().xFirst, from.xFirst);  // dragged left: later samples
  EXPECT_NE(halfway, V().LastImage());        // drawn at every step
  EXPECT_EQ(O().View, V().View());
}

TEST_F(GraphViewZoom, KeysZoomAroundThePlotsMiddleAndPan) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    double fx, fy, dx, dy;  // zoom factors, or the pan in parts of the plot
  } cases[] = {
      {Qt::Key_Plus, Qt::ShiftModifier, kZoomStep, 1, 0, 0},
      {Qt::Key_Plus, Qt::KeypadModifier, kZoomStep, 1, 0, 0},
      {Qt::Key_Minus, Qt::NoModifier, 1 / kZoomStep, 1, 0, 0},
      {Qt::Key_Plus, Qt::ControlModifier, 1, kZoomStep, 0, 0},
      {Qt::Key_Right, Qt::NoModifier, 1, 1, -kKeyPanFraction, 0},
      {Qt::Key_Left, Qt::NoModifier, 1, 1, kKeyPanFraction, 0},
      {Qt::Key_Up, Qt::NoModifier, 1, 1, 0, kKeyPanFraction},
      {Qt::Key_Down, Qt::NoModifier, 1, 1, 0, -kKeyPanFraction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    V().SetView(GraphViewport{});
    const GraphViewport from = Live();
    QTest::keyClick(&V(), c.key, c.mods);
    const double midX = Plot().left + Plot().width / 2.0;
    const double midY = kGraphMargin + PlotHeight(kH) / 2.0;
    const GraphViewport want =
        c.dx == 0 && c.dy == 0
            ? ZoomedAround(from, Plot(), kH, midX, midY, c.fx, c.fy)
            : PannedBy(from, Plot(), kH, c.dx * Plot().width, c.dy * PlotHeight(kH));
    ExpectView(V().View(), want);
  }
}

TEST_F(GraphViewZoom, DoubleClickAndHomeReturnToTheLivePicture) {
  for (int way = 0; way < 2; ++way) {
    Wheel(PlotPoint(0.3, 0.5), 2 * kWheelNotch, Qt::ShiftModifier);
    ASSERT_TRUE(V().View().zoomed);
    ASSERT_NE(V().LastImage(), live_);
    if (way == 0) {
      QTest::mouseDClick(&V(), Qt::LeftButton, Qt::NoModifier, PlotPoint(0.5, 0.5));
    } else {
      QTest::keyClick(&V(), Qt::Key_Home);
    }
    EXPECT_FALSE(V().View().zoomed) << way;
    EXPECT_FALSE(O().View.zoomed) << way;
    EXPECT_EQ(V().LastImage(), live_) << way;
  }
}

// Pixels of the "冻结视图" mark's colour above the plot.
int MarkPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < kGraphMargin; ++y) {
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == qRgb(176, 96, 0);
  }
  return n;
}

TEST_F(GraphViewZoom, AZoomedViewStaysPutAndSaysSoWhileReadingsArrive) {
  EXPECT_EQ(MarkPixels(live_), 0);
  Wheel(PlotPoint(0.4, 0.5), 4 * kWheelNotch, Qt::NoModifier);
  const QImage zoomed = V().LastImage();
  EXPECT_GT(MarkPixels(zoomed), 10);
  // More readings scroll the full row; the passes keep drawing the same view.
  float step = 0;
  for (int i = 0; i < 150; ++i)
    T().trend.Append(SensorIndex(0, 0), 1537500.0f, T().TrendRowLengthNow(), &step);
  ASSERT_TRUE(V().GraphPass(T(), O()).drawn);
  EXPECT_EQ(V().LastImage(), zoomed);
}

TEST_F(GraphViewZoom, PicturesForAReportShowTheZoomedView) {
  Wheel(PlotPoint(0.4, 0.5), 4 * kWheelNotch, Qt::ShiftModifier);
  EXPECT_EQ(V().Picture(1), V().LastImage());
  // Twice the pixels: the painter draws the curves, clipped to the plot.
  const QImage twice = V().Picture(2).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(twice.size(), QSize(2 * kW, 2 * kH));
  int red = 0;
  int outside = 0;
  const QRect plot(2 * Plot().left, 2 * kGraphMargin, 2 * Plot().width + 2, 2 * PlotHeight(kH) + 2);
  for (int y = 0; y < twice.height(); ++y) {
    for (int x = 0; x < 2 * Plot().Right(); ++x) {
      if (twice.pixel(x, y) != kRed) continue;
      ++red;
      outside += plot.contains(x, y) ? 0 : 1;
    }
  }
  EXPECT_GT(red, 200);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(MarkPixels(twice), 20);
}

TEST_F(GraphViewZoom, ARightClickOpensTheMenuOnReleaseAndADragDoesNot) {
  int menus = 0;
  auto closeMenus = [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      ++menus;
      menu->close();
    }
  };
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, closeMenus);
  poll.start(20);
  const QPoint at = PlotPoint(0.5, 0.5);
  // The context menu event X11 sends at the press opens nothing.
  QTest::mousePress(&V(), Qt::RightButton, Qt::NoModifier, at);
  QContextMenuEvent atPress(QContextMenuEvent::Mouse, at, V().mapToGlobal(at));
  QApplication::sendEvent(&V(), &atPress);
  EXPECT_EQ(menus, 0);
  QTest::mouseRelease(&V(), Qt::RightButton, Qt::NoModifier, at);
  EXPECT_EQ(menus, 1);
  EXPECT_FALSE(V().View().zoomed);
  // A right drag draws a box instead.
  QTest::mousePress(&V(), Qt::RightButton, Qt::NoModifier, at);
  QTest::mouseMove(&V(), at + QPoint(50, 30));
  QTest::mouseRelease(&V(), Qt::RightButton, Qt::NoModifier, at + QPoint(50, 30));
  EXPECT_EQ(menus, 1);
  EXPECT_TRUE(V().View().zoomed);
  // Nor does a right drag that starts beside the plot.
  const QPoint beside(Plot().Right() + 5, kGraphMargin / 2);
  QTest::mousePress(&V(), Qt::RightButton, Qt::NoModifier, beside);
  QTest::mouseMove(&V(), beside + QPoint(0, 40));
  QTest::mouseRelease(&V(), Qt::RightButton, Qt::NoModifier, beside + QPoint(0, 40));
  EXPECT_EQ(menus, 1);
}

}  // namespace
}  // namespace fbg::ui::test
