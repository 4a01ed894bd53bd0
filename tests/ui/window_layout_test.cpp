// The main window as an instrument: the plot gets the room at common screen
// sizes, the splitter between graph and list keeps its place across a
// restart, the states (link, hold, recording) show in view, and a folder
// typed into "保存目录" records into a time-named file inside it. Real mouse
// and key events on the offscreen platform.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabBar>
#include <QTest>
#include <filesystem>

#include "tests/support/free_udp_port.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/laptop_screen.h"
#include "ui/graph/graph_view.h"
#include "ui/main_dialog/control_ids.h"

namespace fbg::test {
namespace {

using namespace ui::ids;
using WindowLayoutTest = DialogTest;

double GraphShareOfWindow(ui::CCorvexDlg* dialog) {
  const auto* graph = dialog->findChild<ui::GraphView*>();
  return static_cast<double>(graph->height()) / dialog->height();
}

// A window filling a 1366 x 768 and a 1280 x 720 screen, each with a
// 40-pixel panel and a window manager's title bar.
TEST_F(WindowLayoutTest, ThePlotTakesItsShareOfTheWindowByDefault) {
  StartDialog();
  struct Case {
    QSize window;
    double share;
  };
  for (const Case& c :
       {Case{{1366, 768 - 40 - kFrameHeight}, 0.45}, Case{{1280, 720 - 40 - kFrameHeight}, 0.40}}) {
    dialog->resize(c.window);
    QApplication::processEvents();
    const double share = GraphShareOfWindow(dialog.get());
    std::printf("plot share at %d x %d: %.3f\n", c.window.width(), c.window.height(), share);
    EXPECT_GE(share, c.share) << c.window.width();
  }
}

TEST_F(WindowLayoutTest, TheSplitterKeepsItsPlaceAcrossARestart) {
  StartDialog();
  dialog->resize(1200, 640);
  QApplication::processEvents();
  auto* splitter = Control<QSplitter>(kGraphSplitter);
  const int before = splitter->sizes().value(0);
  // Dragged 60 pixels up with the mouse: more room for the list.
  QSplitterHandle* handle = splitter->handle(1);
  const QPoint grip = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QTest::mouseMove(handle, grip - QPoint(0, 30));
  QTest::mouseMove(handle, grip - QPoint(0, 60));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 60));
  const QList<int> dragged = splitter->sizes();
  ASSERT_LT(dragged.value(0), before - 40);
  CloseWithCloseBox();
  const std::string saved = ConfigKeys().at("GRAPHSHARE");

  StartDialog();
  QApplication::processEvents();
  splitter = Control<QSplitter>(kGraphSplitter);
  EXPECT_EQ(dialog->size(), QSize(1200, 640));
  EXPECT_NEAR(splitter->sizes().value(0), dragged.value(0), 2) << saved;
  EXPECT_NEAR(splitter->sizes().value(1), dragged.value(1), 2) << saved;
}

// Sends one datagram to the station's port (any bytes: data arrived).
void SendDatagram(int port) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const char bytes[] = "x";
  ::sendto(s, bytes, sizeof bytes, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  ::close(s);
}

TEST_F(WindowLayoutTest, TheLinkStateShowsClosedSilentReceivingAndClosedAgain) {
  StartDialog();
  EXPECT_EQ(Text(kReceiveField), QString::fromUtf8("已关闭"));
  auto* tabs = Control<QTabBar>(kPanelTabs);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  QTest::mouseClick(Control<QWidget>(kUdpRadio), Qt::LeftButton);
  const int port = FreeUdpPort();
  auto* portEdit = Control<QLineEdit>(kReceivePort);
  portEdit->selectAll();
  QTest::keyClicks(portEdit, QString::number(port));
  QTest::mouseClick(Control<QWidget>(kOpenClose), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return dialog->Link().Phase() == LinkPhase::Open; }));
  EXPECT_TRUE(WaitFor([&] { return Text(kReceiveField) == QString::fromUtf8("无数据"); }));
  EXPECT_TRUE(WaitFor([&] {
    SendDatagram(port);
    return Text(kReceiveField) == QString::fromUtf8("接收中");
  }));
  // Silent again once the data stops.
  EXPECT_TRUE(WaitFor([&] { return Text(kReceiveField) == QString::fromUtf8("无数据"); }));
  QTest::mouseClick(Control<QWidget>(kOpenClose), Qt::LeftButton);
  EXPECT_EQ(Text(kReceiveField), QString::fromUtf8("已关闭"));
}

// A port another program holds: said in words, with the port, never as a
// bare error number.
TEST_F(WindowLayoutTest, APortInUseIsSaidInWords) {
  const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
  socklen_t length = sizeof at;
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&at), &length), 0);
  const int port = ntohs(at.sin_port);

  StartDialog();
  auto* tabs = Control<QTabBar>(kPanelTabs);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  QTest::mouseClick(Control<QWidget>(kUdpRadio), Qt::LeftButton);
  auto* portEdit = Control<QLineEdit>(kReceivePort);
  portEdit->selectAll();
  QTest::keyClicks(portEdit, QString::number(port));
  QTest::mouseClick(Control<QWidget>(kOpenClose), Qt::LeftButton);
  EXPECT_TRUE(WaitFor([&] {
    return Text(kStatusText) == QString::fromUtf8("端口 %1 已被其他程序占用").arg(port);
  })) << Text(kStatusText).toStdString();
  ::close(holder);
}

TEST_F(WindowLayoutTest, HoldingTheDisplayShowsAMarkOnThePlot) {
  StartDialog();
  auto* graph = dialog->findChild<ui::GraphView*>();
  auto* mark = dialog->findChild<QLabel*>(QStringLiteral("holdMark"));
  ASSERT_NE(mark, nullptr);
  EXPECT_FALSE(mark->isVisible());
  QTest::keyClick(graph, Qt::Key_Space);
  ASSERT_TRUE(graph->DisplayPaused());
  EXPECT_TRUE(mark->isVisible());
  EXPECT_EQ(mark->text(), QString::fromUtf8("暂停"));
  EXPECT_TRUE(graph->rect().contains(mark->geometry()));
  EXPECT_GE(mark->width(), mark->fontMetrics().horizontalAdvance(mark->text()));
  QTest::keyClick(graph, Qt::Key_Space);
  EXPECT_FALSE(mark->isVisible());
}

TEST_F(WindowLayoutTest, AFolderRecordsIntoATimeNamedFileThatTheFieldShows) {
  StartDialog();
  const std::filesystem::path folder = dir / "runs";
  std::filesystem::create_directory(folder);
  auto* tabs = Control<QTabBar>(kPanelTabs);
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  const QRegularExpression named(QStringLiteral("/fbg-\\d{8}-\\d{6}\\.csv$"));
  // An existing folder, and one that ends in "/" (made by the recording).
  for (const std::string& typed : {folder.string(), (dir / "new").string() + "/"}) {
    auto* field = Control<QLineEdit>(kSaveFolder);
    field->clear();
    QTest::keyClicks(field, QString::fromStdString(typed));
    auto* save = Control<QCheckBox>(kSaveData);
    QTest::mouseClick(save, Qt::LeftButton, {}, QPoint(4, save->height() / 2));
    const QString shown = field->text();
    std::string base = typed;
    if (base.back() != '/') base += '/';
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(base))) << shown.toStdString();
    EXPECT_TRUE(named.match(shown).hasMatch()) << shown.toStdString();
    EXPECT_TRUE(save->isChecked()) << prompts.messages.join(" ").toStdString();
    EXPECT_TRUE(std::filesystem::is_regular_file(shown.toStdString())) << shown.toStdString();
    QTest::mouseClick(save, Qt::LeftButton, {}, QPoint(4, save->height() / 2));
    ASSERT_FALSE(save->isChecked());
  }
  // A file path stays as it was typed.
  auto* field = Control<QLineEdit>(kSaveFolder);
  field->clear();
  const std::string file = (dir / "plain.csv").string();
  QTest::keyClicks(field, QString::fromStdString(file));
  Click(kSaveData);
  EXPECT_EQ(field->text().toStdString(), file);
  Click(kSaveData);
}

}  // namespace
}  // namespace fbg::test
