// The refresh pass driven one pass at a time, the worker's flags set by hand
// as the receive worker sets them.

#include <arpa/inet.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <chrono>
#include <thread>

#include "tests/ui/dialog_fixture.h"
#include "ui/graph/graph_view.h"
#include "ui/list/list_pacing.h"
#include "ui/list/readings_list.h"
#include "ui/main_dialog/control_ids.h"

namespace fbg::test {
namespace {

using namespace ui::ids;

class RefreshPassTest : public DialogTest {
 protected:
  void SetUp() override { StartDialog(); }
  LinkState& State() { return dialog->Link().State(); }
  // What the worker does on a read that delivered bytes.
  void DataArrives() {
    State().ReceiveCount.fetch_add(1);
    State().DataArrived = 1;
    State().IdleTicks = 0;
    State().IdleReset = 0;
  }
  void GiveSensorData() {
    const int k = SensorIndex(0, 0);
    float step = 0;
    tables->trend.Append(k, 1550000.0f, tables->TrendRowLengthNow(), &step);
    tables->sensors.SensorPresent[k] = 1;
    tables->ChannelPresent[0] = 1;
  }
  int Stale() { return dialog->DataStale().load(); }
};

TEST_F(RefreshPassTest, DataGoesStaleOnThe21stPassWithoutDataAndRecoversAtOnce) {
  EXPECT_EQ(Stale(), 1);  // nothing recorded before the first data
  DataArrives();
  dialog->RefreshPass();
  EXPECT_EQ(Stale(), 0);
  for (int pass = 1; pass <= 20; ++pass) {
    dialog->RefreshPass();
    ASSERT_EQ(Stale(), 0) << pass;
  }
  dialog->RefreshPass();  // 21st
  EXPECT_EQ(Stale(), 1);
  DataArrives();
  dialog->RefreshPass();
  EXPECT_EQ(Stale(), 0);
}

TEST_F(RefreshPassTest, IdleResetOnce101PassesAfterTheLastDataOnlyWhenRefreshOnDataIsClear) {
  Click(kRefreshOnData);
  ASSERT_FALSE(Checked(kRefreshOnData));
  DataArrives();
  GiveSensorData();
  dialog->RefreshPass();
  for (int pass = 1; pass <= 100; ++pass) dialog->RefreshPass();
  EXPECT_EQ(tables->ChannelPresent[0].load(), 1);
  dialog->RefreshPass();  // 101st
  EXPECT_EQ(tables->ChannelPresent[0].load(), 0);
  EXPECT_EQ(State().IdleReset.load(), 1);

  // Not again until data has arrived in between.
  GiveSensorData();
  for (int pass = 0; pass < 300; ++pass) dialog->RefreshPass();
  EXPECT_EQ(tables->ChannelPresent[0].load(), 1);
  DataArrives();
  dialog->RefreshPass();
  for (int pass = 1; pass <= 101; ++pass) dialog->RefreshPass();
  EXPECT_EQ(tables->ChannelPresent[0].load(), 0);
}

TEST_F(RefreshPassTest, NoIdleResetWhileRefreshOnDataIsTicked) {
  ASSERT_TRUE(Checked(kRefreshOnData));
  DataArrives();
  GiveSensorData();
  for (int pass = 0; pass < 300; ++pass) dialog->RefreshPass();
  EXPECT_EQ(State().IdleTicks.load(), 0);
  EXPECT_EQ(tables->ChannelPresent[0].load(), 1);
}

TEST_F(RefreshPassTest, ReceiveCounterFieldChangesOnlyWithTheCount) {
  State().ReceiveCount = 5;
  dialog->RefreshPass();
  EXPECT_EQ(Text(kReceiveCounter), "5");
  Control<QLabel>(kReceiveCounter)->setText("marker");
  dialog->RefreshPass();
  EXPECT_EQ(Text(kReceiveCounter), "marker");
  State().ReceiveCount = 6;
  dialog->RefreshPass();
  EXPECT_EQ(Text(kReceiveCounter), "6");
}

TEST_F(RefreshPassTest, PassCounterRestartsWhenTheLinkOpens) {
  for (int pass = 0; pass < 7; ++pass) dialog->RefreshPass();
  EXPECT_EQ(Text(kPassCounter), "7");
  dialog->Post(WindowMessage::LinkOpened, "");
  HandleMessages();
  // The opening arms the 16 ms refresh timer, so on a busy machine it may
  // already have run a pass of its own while the messages were handled.
  EXPECT_LE(dialog->TickCount(), 1);
  EXPECT_TRUE(dialog->RefreshTimerActive());
  dialog->RefreshPass();
  EXPECT_LE(dialog->TickCount(), 2);
  EXPECT_EQ(Text(kPassCounter), QString::number(dialog->TickCount()));
}

TEST_F(RefreshPassTest, ProtocolBoxSnapsBackToTheProtocolInUse) {
  tables->modes.ProtocolVersion = kProtocolV20;
  Choose(kProtocol, 0);
  dialog->RefreshPass();
  EXPECT_EQ(Text(kProtocol), "v2.0");
}

TEST_F(RefreshPassTest, SenderAddressIsShownOnceWhenItChanges) {
  State().LastSourceIpv4 = htonl(0x7F000001);
  State().SourceChanged = 1;
  dialog->RefreshPass();
  EXPECT_EQ(Text(kSourceAddress), "127.0.0.1");
  EXPECT_EQ(State().SourceChanged.load(), 0);
  Control<QLineEdit>(kSourceAddress)->setText("typed");
  dialog->RefreshPass();
  EXPECT_EQ(Text(kSourceAddress), "typed");
}

TEST_F(RefreshPassTest, HiddenChannelsGetNoNewValuesInTheCompactList) {
  GiveSensorData();
  tables->sensors.LastWavelength[0] = 1550000.0f;
  Click(kHideAllChannels);
  DataArrives();
  dialog->RefreshPass();
  auto* list = Control<ui::ReadingsList>(kReadingsList);
  EXPECT_EQ(list->CellText(0, 1), "");
  Click(kChannelBoxes[0]);
  DataArrives();
  dialog->RefreshPass();
  EXPECT_EQ(list->CellText(0, 1), "1550000.00");
}

// Values arriving every pass reach the list at most ten times a second (a
// number changing 60 times a second is read by nobody, and rewriting it costs
// more than the rest of the pass); after the data stop, the newest values are
// shown all the same.
TEST_F(RefreshPassTest, TheListFollowsDataAtMostTenTimesASecondAndEndsOnTheNewest) {
  auto* list = Control<ui::ReadingsList>(kReadingsList);
  const int k = SensorIndex(0, 0);
  tables->sensors.SensorPresent[k] = 1;
  tables->ChannelPresent[0] = 1;
  constexpr int kPasses = 40;
  int changes = 0;
  QString shown;
  float newest = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPasses; ++i) {
    newest = 1550000.0f + static_cast<float>(i);
    float step = 0;
    tables->trend.Append(k, newest, tables->TrendRowLengthNow(), &step);
    DataArrives();
    dialog->RefreshPass();
    if (list->CellText(0, 1) != shown) ++changes;
    shown = list->CellText(0, 1);
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LE(changes, 1 + static_cast<int>(elapsed / ui::kListPassInterval)) << changes;
  // No more data: the pass owed is made up once its time has come.
  std::this_thread::sleep_for(ui::kListPassInterval);
  dialog->RefreshPass();
  EXPECT_EQ(list->CellText(0, 1), QString::number(newest, 'f', 2));
}

TEST_F(RefreshPassTest, HeldDisplayKeepsPictureAndListWhileTheHistoryAdvances) {
  auto* graph = dialog->findChild<ui::GraphView*>();
  ASSERT_NE(graph, nullptr);
  auto* list = Control<ui::ReadingsList>(kReadingsList);
  const int k = SensorIndex(0, 0);
  auto give = [&](float wavelength) {
    float step = 0;
    tables->trend.Append(k, wavelength, tables->TrendRowLengthNow(), &step);
    tables->sensors.SensorPresent[k] = 1;
    tables->ChannelPresent[0] = 1;
    DataArrives();
  };
  for (int i = 0; i < 20; ++i) give(1550000.0f + 100.0f * static_cast<float>(i % 2));
  dialog->RefreshPass();
  const QString listBefore = list->CellText(0, 1);
  ASSERT_FALSE(listBefore.isEmpty());

  graph->setFocus();
  QTest::keyClick(graph, Qt::Key_Space);
  ASSERT_TRUE(graph->DisplayPaused());
  const QImage held = graph->LastImage();
  const QImage heldPixels = graph->grab().toImage();
  ASSERT_FALSE(held.isNull());
  const int32_t lastBefore = tables->trend.TrendLast(k);
  for (int i = 0; i < 50; ++i) {
    give(1551000.0f + 500.0f * static_cast<float>(i % 3));
    dialog->RefreshPass();
  }
  // Acquisition went on: the history and the receive counter moved.
  EXPECT_NE(tables->trend.TrendLast(k), lastBefore);
  EXPECT_EQ(dialog->ShownReceiveCount(), 70);
  EXPECT_EQ(graph->LastImage(), held);
  EXPECT_EQ(graph->grab().toImage(), heldPixels);
  EXPECT_EQ(list->CellText(0, 1), listBefore);

  // Released: caught up at once, without waiting for the next tick.
  QTest::keyClick(graph, Qt::Key_Space);
  EXPECT_FALSE(graph->DisplayPaused());
  EXPECT_NE(graph->LastImage(), held);
  EXPECT_NE(graph->grab().toImage(), heldPixels);
  EXPECT_EQ(list->CellText(0, 1), "1551500.00");
}

TEST_F(RefreshPassTest, ReleasingAnUnchangedHoldDrawsNothingNew) {
  auto* graph = dialog->findChild<ui::GraphView*>();
  ASSERT_NE(graph, nullptr);
  GiveSensorData();
  DataArrives();
  dialog->RefreshPass();
  const qint64 before = graph->LastImage().cacheKey();
  graph->SetDisplayPaused(true);
  dialog->RefreshPass();  // no data: with "收到数据才刷新" no pass is due
  graph->SetDisplayPaused(false);
  EXPECT_EQ(graph->LastImage().cacheKey(), before);
}

}  // namespace
}  // namespace fbg::test
