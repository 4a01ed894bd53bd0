// Enter in the panel's fields, closing the window while recording and the
// recording's state in the status line: a key pressed in the wrong place must
// never stop acquisition or a recording unnoticed.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <filesystem>

#include "tests/support/free_udp_port.h"
#include "tests/ui/dialog_fixture.h"
#include "ui/main_dialog/control_ids.h"

namespace fbg::test {
namespace {

using namespace ui::ids;

void PressEnterIn(QWidget* w) {
  w->setFocus();
  QTest::keyClick(w, Qt::Key_Return);
}

class KeysTest : public DialogTest {
 protected:
  bool LinkOpen() { return dialog->Link().Phase() == LinkPhase::Open; }
  void OpenLink() {
    Click(kUdpRadio);
    Control<QLineEdit>(kReceivePort)->setText(QString::number(FreeUdpPort()));
    Click(kOpenClose);
    ASSERT_TRUE(WaitFor([this] { return Text(kOpenClose) == QString::fromUtf8("关闭"); }));
  }
};

TEST_F(KeysTest, EnterInAFieldAppliesItsOwnCommandAndLeavesTheOpenLinkAlone) {
  StartDialog();
  OpenLink();
  ASSERT_TRUE(LinkOpen());

  // The range fields: Enter is 设置范围.
  Control<QLineEdit>(kGraphYMin)->setText("1540000");
  Control<QLineEdit>(kGraphYMax)->setText("1541000");
  PressEnterIn(Control<QWidget>(kGraphYMax));
  EXPECT_FLOAT_EQ(dialog->Options().GraphYMin, 1540000.0f);
  EXPECT_FLOAT_EQ(dialog->Options().GraphYMax, 1541000.0f);
  Control<QLineEdit>(kGraphYMin)->setText("1530000");
  PressEnterIn(Control<QWidget>(kGraphYMin));
  EXPECT_FLOAT_EQ(dialog->Options().GraphYMin, 1530000.0f);
  // A refused range leaves its reason in the status line, the link open.
  Control<QLineEdit>(kGraphYMax)->setText("1");
  PressEnterIn(Control<QWidget>(kRangeBoundary));
  EXPECT_FLOAT_EQ(dialog->Options().GraphYMin, 1530000.0f);

  // The jump threshold: taken.
  Control<QLineEdit>(kJumpThreshold)->setText("750");
  PressEnterIn(Control<QWidget>(kJumpThreshold));
  EXPECT_EQ(tables->modes.JumpThreshold.load(), 750);

  // Every other field, the link's own fields included: the link stays open.
  for (int id : {kSaveFrequency, kSaveFolder, kAutoHalfWidth, kAutoInitialValue, kAutoCoefficient,
                 kReceivePort, kSourceAddress, kGraphYMin, kJumpThreshold}) {
    PressEnterIn(Control<QWidget>(id));
    HandleMessages();
    EXPECT_TRUE(LinkOpen()) << "Enter in " << id;
  }
  EXPECT_TRUE(prompts.messages.isEmpty());

  // Enter on a check box keeps its meaning: the link closes.
  PressEnterIn(Control<QWidget>(kCompactList));
  EXPECT_EQ(dialog->Link().Phase(), LinkPhase::Closed);
  EXPECT_EQ(Text(kOpenClose), QString::fromUtf8("打开"));
}

TEST_F(KeysTest, EnterInALinkFieldOpensTheClosedLink) {
  StartDialog();
  Click(kUdpRadio);
  Control<QLineEdit>(kReceivePort)->setText("0");
  // Not in the other fields: no attempt, no message.
  PressEnterIn(Control<QWidget>(kSaveFrequency));
  PressEnterIn(Control<QWidget>(kGraphYMin));
  EXPECT_TRUE(prompts.messages.isEmpty());
  // In the receive port: the opening is tried (and refused for port 0).
  PressEnterIn(Control<QWidget>(kReceivePort));
  EXPECT_EQ(prompts.messages.value(0), QString::fromUtf8("请输入端口号."));
}

TEST_F(KeysTest, ClosingWhileRecordingAsksFirst) {
  StartDialog();
  Control<QLineEdit>(kSaveFolder)->setText(QString::fromStdString((dir / "rec.csv").string()));
  Click(kSaveData);
  ASSERT_TRUE(Checked(kSaveData));

  // Declined, by Escape and by the close box: the window stays, recording on,
  // nothing saved.
  prompts.yesAnswer = false;
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible());
  CloseWithCloseBox();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(Checked(kSaveData));
  EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
  EXPECT_EQ(prompts.questions.size(), 2);

  // Agreed: one question, then the close goes on as always (settings saved).
  prompts.yesAnswer = true;
  CloseWithCloseBox();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(prompts.questions.size(), 3);
  EXPECT_TRUE(std::filesystem::exists(ConfigFile()));
}

TEST_F(KeysTest, TheCloseBoxWithoutRecordingAsksNothing) {
  StartDialog();
  prompts.yesAnswer = false;
  CloseWithCloseBox();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(prompts.questions.isEmpty());
}

TEST_F(KeysTest, RecordingStateIsShownWhileRecordingAndSummedUpAfter) {
  StartDialog();
  EXPECT_EQ(Text(kSpareLabel), "");
  const std::filesystem::path file = dir / "state.csv";
  Control<QLineEdit>(kSaveFolder)->setText(QString::fromStdString(file.string()));
  Click(kSaveData);
  ASSERT_TRUE(Checked(kSaveData));
  dialog->ClockTick();
  // The link is closed: nothing is sampled, and the label says so.
  EXPECT_TRUE(Text(kSpareLabel).startsWith(QString::fromUtf8("记录中: 0 行, 漏记 0, ")))
      << Text(kSpareLabel).toStdString();

  Click(kSaveData);
  ASSERT_TRUE(WaitFor([&] {
    dialog->ClockTick();
    return Text(kSpareLabel).startsWith(QString::fromUtf8("记录结束: "));
  }));
  const QString summary = Text(kSpareLabel);
  EXPECT_TRUE(summary.endsWith(QString::number(std::filesystem::file_size(file)) + " B"))
      << summary.toStdString();
  EXPECT_EQ(Control<QWidget>(kSpareLabel)->toolTip(), summary);
  // The summary stays until the next recording.
  dialog->ClockTick();
  EXPECT_EQ(Text(kSpareLabel), summary);
}

}  // namespace
}  // namespace fbg::test
