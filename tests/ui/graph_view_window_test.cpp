// The zoomed graph in the window: the passes keep the operator's view, its Y
// range reaches the range fields (and so 设置范围 and the saved range) only
// through "应用视图范围", and the range commands return to the live view.

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "tests/ui/dialog_fixture.h"
#include "ui/graph/graph_range.h"
#include "ui/graph/graph_view.h"
#include "ui/main_dialog/control_ids.h"

namespace fbg::test {
namespace {

class GraphViewWindowTest : public DialogTest {
 protected:
  void SetUp() override {
    StartDialog();
    graph = dialog->findChild<ui::GraphView*>();
    ASSERT_NE(graph, nullptr);
    GiveHistory(0, 0, 400, [](int i) { return 1537000.0f + 20.0f * static_cast<float>(i % 50); });
    Pass();
    ASSERT_TRUE(graph->LastLayout().drawn);
  }
  void Pass() {
    dialog->Link().State().DataArrived = 1;
    dialog->RefreshPass();
  }
  QPoint PlotMiddle() const {
    const ui::GraphLayout& l = graph->LastLayout();
    return QPoint(l.plot.left + l.plot.width / 2, l.h / 2);
  }
  // Chooses an entry of the graph's menu, opened by a right click.
  void ChooseFromMenu(const char* caption) {
    const QString text = QCoreApplication::translate("fbg::ui::GraphView", caption);
    bool chosen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (QAction* a : menu->actions()) {
        if (a->text() != text) continue;
        menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
        chosen = true;
        return;
      }
      menu->close();
    });
    poll.start(20);
    QTest::mouseClick(graph, Qt::RightButton, Qt::NoModifier, PlotMiddle());
    EXPECT_TRUE(chosen) << caption;
  }

  ui::GraphView* graph = nullptr;
};

TEST_F(GraphViewWindowTest, AnAppliedViewRangeFeedsTheRangeFieldsAndTheSavedRange) {
  const QString yMinBefore = Text(ui::ids::kGraphYMin);
  // Ctrl+wheel: two notches closer along Y.
  const QPoint at = PlotMiddle();
  QWheelEvent wheel(QPointF(at), QPointF(graph->mapToGlobal(at)), QPoint(), QPoint(0, 2 * 120),
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(graph, &wheel);
  const ui::GraphViewport view = graph->View();
  ASSERT_TRUE(view.zoomed);
  // The passes draw the operator's view, and the fields stay as they were.
  Pass();
  EXPECT_EQ(graph->View(), view);
  EXPECT_EQ(Text(ui::ids::kGraphYMin), yMinBefore);

  ChooseFromMenu("应用视图范围");
  EXPECT_EQ(Text(ui::ids::kGraphYMin), ui::RangeValueText(view.yMin));
  EXPECT_EQ(Text(ui::ids::kGraphYMax), ui::RangeValueText(view.yMax));
  EXPECT_TRUE(graph->View().zoomed);  // applying keeps the view

  // 设置范围 takes the fields and shows its range: the live view again.
  Click(ui::ids::kSetRange);
  EXPECT_FALSE(graph->View().zoomed);
  Pass();
  EXPECT_FALSE(graph->View().zoomed);
  CloseWithCloseBox();
  const auto keys = ConfigKeys();
  EXPECT_NEAR(std::stod(keys.at("MinWL")), view.yMin, 0.01);
  EXPECT_NEAR(std::stod(keys.at("MaxWL")), view.yMax, 0.01);
}

TEST_F(GraphViewWindowTest, LiveViewFromTheMenuAndTheRangeCommandsEndTheZoom) {
  struct Case {
    const char* name;
    std::function<void()> act;
  } cases[] = {
      {"实时视图", [&] { ChooseFromMenu("实时视图"); }},
      {"恢复初始值", [&] { Click(ui::ids::kResetRange); }},
      {"画物理量曲线", [&] { Click(ui::ids::kDrawPhysical); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTest::keyClick(graph, Qt::Key_Plus);
    ASSERT_TRUE(graph->View().zoomed);
    c.act();
    EXPECT_FALSE(graph->View().zoomed);
    Pass();
    EXPECT_FALSE(graph->View().zoomed);
  }
}

}  // namespace
}  // namespace fbg::test
