// Worker messages and the controls whose work lives in other libraries.

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLayout>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/ui/dialog_fixture.h"
#include "ui/main_dialog/control_ids.h"

namespace fbg::test {
namespace {

using namespace ui::ids;

// An empty status text must replace the one before it rather than be skipped, so the field is
// checked after each of the two postings.
TEST_F(DialogTest, StatusTextsAreShownUnchangedInPostingOrder) {
  StartDialog();
  dialog->Post(WindowMessage::StatusText, "SN:123456");
  HandleMessages();
  EXPECT_EQ(Text(kStatusText), "SN:123456");
  dialog->Post(WindowMessage::StatusText, "");
  HandleMessages();
  EXPECT_EQ(Text(kStatusText), "");

  // From another thread, many in a row: the last one posted is the one shown.
  constexpr int kPosts = 500;
  // The worker posts while the dialog's thread runs no events, so every post waits in the queue
  // until HandleMessages, which applies them in posting order; i runs from 0 to kPosts inclusive,
  // so the last text is "text 500".
  std::thread worker([&] {
    for (int i = 0; i <= kPosts; ++i) {
      dialog->Post(WindowMessage::StatusText, "text " + std::to_string(i));
    }
  });
  // Joining first makes sure every post is queued before the queue is drained.
  worker.join();
  HandleMessages();
  EXPECT_EQ(Text(kStatusText), QString("text %1").arg(kPosts));
}

TEST_F(DialogTest, ModeChangeResetsLabelRangeRowsAndLiveValues) {
  StartDialog();
  Click(kDrawPhysical);
  ASSERT_TRUE(Checked(kDrawPhysical));
  const int k = SensorIndex(2, 3);
  float step = 0;
  // A trend value, a present sensor and channel, and a last wavelength are seeded so that the mode
  // change has state to clear: TrendLast must fall back to -1 and the channel flag to 0.
  tables->trend.Append(k, 1550000.0f, tables->TrendRowLengthNow(), &step);
  tables->sensors.SensorPresent[k] = 1;
  tables->ChannelPresent[2] = 1;
  tables->sensors.LastWavelength[k] = 1550000.0f;

  // DeviceMode is set before the posts, and the label follows it: it shows spectrum mode although
  // the last of the twenty posts (i = 19, odd) carries "ResetWL".
  tables->modes.DeviceMode = fbg::kSpectrumMode;
  for (int i = 0; i < 20; ++i)
    dialog->Post(WindowMessage::ModeChanged, i % 2 ? "ResetWL" : "ResetOS");
  HandleMessages();
  EXPECT_EQ(Text(kDeviceModeLabel), QString::fromUtf8("光谱模式"));
  EXPECT_FALSE(Checked(kDrawPhysical));
  EXPECT_EQ(tables->trend.TrendLast(k), -1);
  EXPECT_EQ(tables->ChannelPresent[2].load(), 0);
  // The range fields return to the first-start defaults even in spectrum mode; the spectrum range
  // itself is left to the next pass through the two reset flags.
  EXPECT_EQ(Text(kGraphYMin), "1510000.00");
  EXPECT_EQ(Text(kGraphYMax), "1565000.00");
  // Even when a pass took the spectrum range before the message came, the next
  // pass takes it again rather than drawing spectra in the wavelength range.
  EXPECT_EQ(tables->modes.SpectrumRangeReset.load(), 1);
  EXPECT_EQ(tables->modes.SpectrumAxisReset.load(), 1);
}

TEST_F(DialogTest, HideAllChannelsClearsEveryBoxAndBoxesComeBackOneByOne) {
  StartDialog();
  // Hiding all both unticks every box and zeroes every ChannelShown entry, so the loop checks both
  // for all kChannelCount channels.
  Click(kHideAllChannels);
  for (int c = 0; c < kChannelCount; ++c) {
    EXPECT_FALSE(Checked(kChannelBoxes[c])) << c;
    EXPECT_EQ(dialog->Options().ChannelShown[c], 0) << c;
  }
  // Box number to channel: 1087 is channel 17, 1090 channel 19, 1103 channel 32.
  for (int c : {0, 16, 18, 31}) {
    // c is the zero-based channel, and ticking a box again sets only its own entry; channel index
    // 17 is never clicked and stays 0.
    Click(kChannelBoxes[c]);
    EXPECT_EQ(dialog->Options().ChannelShown[c], 1) << c;
  }
  EXPECT_EQ(ui::ids::ChannelOfBox(1087), 16);
  // A box number that belongs to no channel yields -1.
  EXPECT_EQ(ui::ids::ChannelOfBox(1089), -1);
  EXPECT_EQ(dialog->Options().ChannelShown[17], 0);
}

TEST_F(DialogTest, ChannelAndSensorChoicesCoverEveryChannelButOnlyRealSensors) {
  StartDialog();
  auto* channels = Control<QComboBox>(kSelectedChannel);
  auto* sensors = Control<QComboBox>(kSelectedSensor);
  // The lists hold one item per channel and one per sensor, labelled from 1: index 31 reads "32"
  // and index 29 reads "30".
  ASSERT_EQ(channels->count(), kChannelCount);
  ASSERT_EQ(sensors->count(), kSensorsPerChannel);
  EXPECT_EQ(channels->itemText(31), "32");
  EXPECT_EQ(sensors->itemText(29), "30");
  // The options store the zero-based index that was chosen, not the item's label.
  Choose(kSelectedChannel, 31);
  Choose(kSelectedSensor, 29);
  EXPECT_EQ(dialog->Options().SelectedChannel, 31);
  EXPECT_EQ(dialog->Options().SelectedSensor, 29);
}

TEST_F(DialogTest, DisplayOptionBoxesSetTheirFlags) {
  StartDialog();
  // Index 3 gives a divisor of 8, which fits the powers of two that stored rates 0, 2 and 4 give
  // at start-up (1, 4 and 16).
  Choose(kRefreshSpeed, 3);
  EXPECT_EQ(tables->modes.TrendDivisor.load(), 8u);
  // Each click flips a box from its start-up state: window matching, curve refresh and the compact
  // list start ticked and go off, while dynamic tracking, single-sensor mode and jump monitoring
  // start unticked and go on.
  Click(kWindowMatching);
  EXPECT_EQ(tables->modes.WindowMatching.load(), 0);
  Click(kDynamicTracking);
  EXPECT_EQ(tables->modes.DynamicTracking.load(), 1);
  Click(kCurveRefresh);
  EXPECT_FALSE(dialog->Options().CurveRefresh);
  Click(kCompactList);
  EXPECT_FALSE(dialog->Options().CompactList);
  Click(kSingleSensor);
  EXPECT_TRUE(dialog->Options().SingleSensorMode);
  Click(kJumpMonitor);
  EXPECT_EQ(tables->modes.JumpMonitorOn.load(), 1);
  auto* threshold = Control<QLineEdit>(kJumpThreshold);
  threshold->selectAll();
  // The threshold is taken as it is typed, with no Enter, and its fraction is dropped: 750.9 is
  // stored as 750.
  QTest::keyClicks(threshold, "750.9");
  EXPECT_EQ(tables->modes.JumpThreshold.load(), 750);
}

TEST_F(DialogTest, RangeButtonsReportAndRestore) {
  StartDialog();
  // Equal bounds are not kept: the max comes back 2 above the min (1550000 + 2 = 1550002),
  // matching the 2.00 that the boundary field shows by default, and the field is rewritten with
  // two decimals.
  Control<QLineEdit>(kGraphYMin)->setText("1550000");
  Control<QLineEdit>(kGraphYMax)->setText("1550000");
  Click(kSetRange);
  EXPECT_EQ(dialog->Options().GraphYMax, 1550002.0f);
  EXPECT_EQ(Text(kGraphYMax), "1550002.00");
  // A min above the max is refused through the status text alone, and the stored min stays
  // 1550000.
  Control<QLineEdit>(kGraphYMin)->setText("1560000");
  Click(kSetRange);
  EXPECT_EQ(Text(kStatusText), "Error,MaxWL<MinWL.");
  EXPECT_EQ(dialog->Options().GraphYMin, 1550000.0f);

  // Besides restoring the default min, resetting the range unticks the physical-value box and
  // clears the channel presence flag.
  Click(kDrawPhysical);
  tables->ChannelPresent[0] = 1;
  Click(kResetRange);
  EXPECT_FALSE(Checked(kDrawPhysical));
  EXPECT_EQ(tables->ChannelPresent[0].load(), 0);
  EXPECT_EQ(Text(kGraphYMin), "1510000.00");
}

TEST_F(DialogTest, RecordingRefusalsShowTheirBoxAndClearTheCheckBox) {
  StartDialog();
  // Without a folder the click is refused with one message box, whose text is also copied to the
  // status field, and the box is left unticked; HandleMessages runs the queued messages before the
  // checks.
  Click(kSaveData);
  HandleMessages();
  ASSERT_EQ(prompts.messages, QStringList{QString::fromUtf8("请选择保存目录.")});
  EXPECT_FALSE(Checked(kSaveData));
  EXPECT_EQ(Text(kStatusText), QString::fromUtf8("请选择保存目录."));

  Control<QLineEdit>(kSaveFolder)->setText(QString::fromStdString((dir / "rec.csv").string()));
  // A rate of 0 is refused, and the rate field stays editable so that it can be corrected.
  Control<QLineEdit>(kSaveFrequency)->setText("0");
  Click(kSaveData);
  EXPECT_EQ(prompts.messages.last(), QString::fromUtf8("请设置正确的频率."));
  EXPECT_FALSE(Checked(kSaveData));
  EXPECT_TRUE(Control<QWidget>(kSaveFrequency)->isEnabled());

  Control<QLineEdit>(kSaveFrequency)->setText("10");
  // A valid rate starts recording: the file exists at once and the rate field stays locked until
  // the second click stops it. Only the two refusals raised message boxes.
  Click(kSaveData);
  EXPECT_TRUE(Checked(kSaveData));
  EXPECT_FALSE(Control<QWidget>(kSaveFrequency)->isEnabled());
  EXPECT_TRUE(std::filesystem::exists(dir / "rec.csv"));
  Click(kSaveData);
  EXPECT_TRUE(Control<QWidget>(kSaveFrequency)->isEnabled());
  EXPECT_EQ(prompts.messages.size(), 2);
}

// "逐帧记录" sits right after the rate field; ticked, the rate is not used (and
// not checked); unticked, a rate above what the sampler holds is refused.
TEST_F(DialogTest, EveryFrameBoxBesideTheRateReplacesIt) {
  StartDialog();
  auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("everyFrame"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QString::fromUtf8("逐帧记录"));
  QWidget* rate = Control<QWidget>(kSaveFrequency);
  // Searches the nested layouts depth-first and returns the one that holds the rate field itself.
  // A widget item has no layout and returns null, so the search moves on to the next item.
  std::function<QLayout*(QLayout*)> rowOf = [&](QLayout* l) -> QLayout* {
    if (l == nullptr || l->indexOf(rate) >= 0) return l;
    for (int i = 0; i < l->count(); ++i) {
      if (QLayout* found = rowOf(l->itemAt(i)->layout())) return found;
    }
    return nullptr;
  };
  QLayout* row = rowOf(rate->parentWidget()->layout());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->indexOf(box), row->indexOf(rate) + 1);

  Control<QLineEdit>(kSaveFolder)->setText(QString::fromStdString((dir / "frames.csv").string()));
  // 20000 is above the limit named in the refusal, so recording does not start.
  Control<QLineEdit>(kSaveFrequency)->setText("20000");
  Click(kSaveData);
  EXPECT_EQ(prompts.messages.last(), QString::fromUtf8("频率不能超过 10000 Hz."));
  EXPECT_FALSE(Checked(kSaveData));

  // Ticking the box disables the rate field; recording then starts although 20000 is still in it.
  box->click();
  EXPECT_FALSE(rate->isEnabled());
  Click(kSaveData);
  EXPECT_TRUE(Checked(kSaveData));
  // The box is locked while recording and unlocked when recording stops, yet the rate field stays
  // disabled as long as the box is ticked.
  EXPECT_FALSE(box->isEnabled());
  Click(kSaveData);
  EXPECT_TRUE(box->isEnabled());
  EXPECT_FALSE(rate->isEnabled());
  box->click();
  EXPECT_TRUE(rate->isEnabled());
}

TEST_F(DialogTest, FileChoicesGoThroughTheSaveDialog) {
  StartDialog();
  // With no saveAnswer set, the save dialog counts as cancelled: the folder field stays empty, but
  // the proposed name is still recorded.
  Click(kChooseRecordFile);  // cancelled
  EXPECT_EQ(Text(kSaveFolder), "");
  ASSERT_EQ(prompts.proposed.size(), 1);
  EXPECT_TRUE(prompts.proposed[0].startsWith("kx"));
  EXPECT_EQ(prompts.proposed[0].size(), 16);  // kx + YYYYMMDDhhmmss

  prompts.saveAnswer = QString::fromStdString((dir / "chosen.csv").string());
  Click(kChooseRecordFile);
  EXPECT_EQ(Text(kSaveFolder), prompts.saveAnswer);

  tables->ChannelPresent[0] = 1;
  tables->sensors.LastWavelength[0] = 1550012.75f;
  prompts.saveAnswer = QString::fromStdString((dir / "export.csv").string());
  // Only channel index 0 is present, so the export has a single column. 1550012.75 is written
  // without its fraction, and each line ends with a comma and CR LF.
  Click(kExportColumns);
  std::ifstream in(dir / "export.csv");
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "CH01,\r\n1550012,\r\n");
}

TEST_F(DialogTest, ZeroingAndConfigurationReportThroughTheStatusField) {
  StartDialog();
  Click(kZeroSensors);
  HandleMessages();
  EXPECT_EQ(Text(kStatusText), QString::fromUtf8("归零完成."));
  // Zeroing writes per-sensor keys into the configuration, and the key for the last channel and
  // sensor appears exactly once.
  EXPECT_EQ(ConfigKeys().count("CH32_S30"), 1u);
  Click(kAutoConfigure);
  HandleMessages();
  EXPECT_EQ(Text(kStatusText), QString::fromUtf8("配置完成."));
}

TEST_F(DialogTest, ChangeLogButtonShowsTheLogOnlyOnceItExists) {
  StartDialog();
  // With no change log present nothing is opened, and the status field gets a text in place of a
  // message box.
  Click(kChangeLog);
  EXPECT_TRUE(prompts.opened.isEmpty());
  EXPECT_FALSE(Text(kStatusText).isEmpty());
}

TEST_F(DialogTest, SensorConfigButtonOpensTheParameterDialog) {
  StartDialog();
  bool seen = false;
  // Click blocks while the parameter dialog runs modally. This zero-delay timer fires inside that
  // modal loop, notes whether the active modal is some dialog other than the main one, and rejects
  // it so that Click can return.
  QTimer::singleShot(0, [&] {
    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      seen = modal != dialog.get();
      modal->reject();
    }
  });
  Click(kSensorConfig);
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace fbg::test
