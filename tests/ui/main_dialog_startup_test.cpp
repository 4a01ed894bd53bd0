// Start-up states, restored options and what closing saves.

#include <QCheckBox>
#include <QGroupBox>
#include <QTest>

#include "tests/ui/dialog_fixture.h"
#include "ui/float_edit/float_edit.h"
#include "ui/main_dialog/control_ids.h"

namespace fbg::test {
namespace {

using namespace ui::ids;

TEST_F(DialogTest, EveryControlCarriesItsNumber) {
  StartDialog();
  const int numbered[] = {1000, 1001, 1002, 1003, 1004, 1006, 1007, 1008, 1009, 1010, 1011,
                          1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022,
                          1023, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033,
                          1034, 1035, 1036, 1037, 1038, 1039, 1040, 1041, 1042, 1052, 1053,
                          1054, 1055, 1056, 1057, 1058, 1059, 1060, 1061, 1062, 1063, 1064,
                          1065, 1066, 1067, 1068, 1085, 1086, 1089};
  for (int id : numbered) EXPECT_NE(ui::FindControl(dialog.get(), id), nullptr) << id;
  for (int id : kChannelBoxes) EXPECT_NE(ui::FindControl(dialog.get(), id), nullptr) << id;
  for (int id : {1010, 1019, 1020, 1034, 1035, 1038, 1040, 1056}) {
    EXPECT_NE(ui::FindControlAs<ui::CFloatEdit>(dialog.get(), id), nullptr) << id;
  }
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("解调仪监控系统V2.2.6"));
}

TEST_F(DialogTest, FirstStartWithoutConfigFileShowsDefaults) {
  StartDialog();
  EXPECT_EQ(Text(kBaudRate), "19200");
  EXPECT_EQ(Text(kProtocol), "v1.1");
  EXPECT_EQ(Text(kRefreshSpeed), "1");
  EXPECT_EQ(tables->modes.TrendDivisor.load(), 1u);
  EXPECT_EQ(Text(kGraphYMin), "1510000.00");
  EXPECT_EQ(Text(kGraphYMax), "1565000.00");
  EXPECT_EQ(Text(kRangeBoundary), "2.00");
  EXPECT_EQ(Text(kModbusPort), "1502");
  for (int id : {kSingleSensor, kAutoRange, kDrawPhysical, kSaveData, kJumpMonitor,
                 kDynamicTracking, kAutoStart, kUdpRadio, kModbusEnable}) {
    EXPECT_FALSE(Checked(id)) << id;
  }
  for (int id : {kModbusImportantFirst, kSerialRadio, kRefreshOnData, kWindowMatching, kCompactList,
                 kCurveRefresh, kFixedColumns, kWriteImmediately}) {
    EXPECT_TRUE(Checked(id)) << id;
  }
  for (int id : kChannelBoxes) EXPECT_TRUE(Checked(id)) << id;
  for (uint8_t shown : dialog->Options().ChannelShown) EXPECT_EQ(shown, 1);
  EXPECT_EQ(Text(kReceivePort), "7070");
  EXPECT_EQ(Text(kSaveFrequency), "1");
  EXPECT_EQ(Text(kJumpThreshold), "500");
  EXPECT_EQ(tables->modes.JumpThreshold.load(), 500);
  EXPECT_EQ(Text(kAutoHalfWidth), "2000");
  EXPECT_EQ(Text(kAutoInitialValue), "0");
  EXPECT_EQ(Text(kAutoCoefficient), "0.1");
  EXPECT_EQ(Text(kOpenClose), QString::fromUtf8("打开"));
  EXPECT_EQ(Text(kDeviceModeLabel), QString::fromUtf8("波长模式"));
  EXPECT_EQ(tables->modes.WindowMatching.load(), 1);
  EXPECT_EQ(tables->modes.LinkKind.load(), kLinkSerial);
  EXPECT_FALSE(Control<QWidget>(kSourceAddress)->isEnabled());
  EXPECT_FALSE(Control<QWidget>(kReceivePort)->isEnabled());
  EXPECT_FALSE(Control<QWidget>(kStatusText)->isEnabled());
  EXPECT_TRUE(Control<QWidget>(kSerialPort)->isEnabled());
  EXPECT_GE(Control<QComboBox>(kSerialPort)->count(), 1);
  EXPECT_EQ(Control<QComboBox>(kSerialPort)->currentIndex(), 0);
  EXPECT_FALSE(Control<QWidget>(kModbusEnable)->isVisibleTo(dialog.get()));
  EXPECT_FALSE(Text(kClock).isEmpty());
  EXPECT_FALSE(dialog->RefreshTimerActive());
  // The dialog does not create the file just by starting.
  EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
}

TEST_F(DialogTest, SavedOptionsAreRestored) {
  WriteConfig(
      "BAUT=2\nPROP=0\nMinWL=1520000.5\nMaxWL=1530000\nDRAWPV=1\nRANGEADJUST=abc\n"
      "SINGLESENSOR=5\nAUTORANGE=1\nIDC_MOD_IMP_FIRST=0\nmodbustcpport=0\nModbusIP=10.1.2.3\n");
  StartDialog();
  EXPECT_EQ(Text(kBaudRate), "921600");
  EXPECT_EQ(Text(kProtocol), "v1.0");
  EXPECT_EQ(Text(kGraphYMin), "1520000.50");
  EXPECT_EQ(Text(kGraphYMax), "1530000.00");
  EXPECT_TRUE(Checked(kDrawPhysical));
  EXPECT_EQ(Text(kRangeBoundary), "0.00");
  EXPECT_TRUE(Checked(kSingleSensor));
  EXPECT_TRUE(dialog->Options().SingleSensorMode);
  EXPECT_TRUE(Checked(kAutoRange));
  EXPECT_FALSE(Checked(kModbusImportantFirst));
  EXPECT_EQ(Text(kModbusPort), "1502");
  EXPECT_EQ(Text(kModbusAddress), "10.1.2.3");
}

TEST_F(DialogTest, StoredRateSetsBoxAndDivisorTogether) {
  struct Row {
    const char* stored;
    const char* shown;  // "" = no selection
    uint32_t divisor;
  };
  const Row rows[] = {{"4", "16", 16}, {"0", "1", 1}, {"2", "4", 4}, {"7", "", 16}, {"-1", "", 16}};
  for (const Row& r : rows) {
    WriteConfig(std::string("RATE=") + r.stored + "\n");
    StartDialog();
    EXPECT_EQ(Text(kRefreshSpeed), r.shown) << r.stored;
    EXPECT_EQ(tables->modes.TrendDivisor.load(), r.divisor) << r.stored;
  }
}

TEST_F(DialogTest, CloseBoxSavesFourteenKeysAndWritesBackWhatItRead) {
  WriteConfig("BAUT=7\nSINGLESENSOR=5\n");
  StartDialog();
  EXPECT_EQ(Control<QComboBox>(kBaudRate)->currentIndex(), -1);
  CloseWithCloseBox();
  EXPECT_FALSE(dialog->isVisible());
  const auto keys = ConfigKeys();
  const std::map<std::string, std::string> expected = {{"COM", "-1"},
                                                       {"BAUT", "-1"},
                                                       {"PROP", "1"},
                                                       {"RATE", "0"},
                                                       {"ModbusIP", "127.0.0.1"},
                                                       {"MinWL", "1510000.000000"},
                                                       {"MaxWL", "1565000.000000"},
                                                       {"DRAWPV", "0"},
                                                       {"RANGEADJUST", "2.000000"},
                                                       {"SINGLESENSOR", "1"},
                                                       {"AUTORANGE", "0"},
                                                       {"MODBUSTCP", "0"},
                                                       {"IDC_MOD_IMP_FIRST", "1"},
                                                       {"modbustcpport", "1502"}};
  EXPECT_EQ(keys, expected);
}

TEST_F(DialogTest, EscapeClosesWithoutSaving) {
  StartDialog();
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
}

TEST_F(DialogTest, AutoStartBoxIsWrittenAtOnceAndOpensTheLinkNextTime) {
  StartDialog();
  Click(kAutoStart);
  EXPECT_EQ(ConfigKeys().at("AUTOSTART"), "1");
  Click(kAutoStart);
  EXPECT_EQ(ConfigKeys().at("AUTOSTART"), "0");
  Click(kAutoStart);

  // Next start: the link opens by itself on the first listed port once the
  // window is up (which port it is does not matter: whether it opens or
  // reports its failure, the worker was started).
  StartDialog();
  EXPECT_TRUE(Checked(kAutoStart));
  EXPECT_TRUE(WaitFor(
      [&] { return dialog->Link().Phase() != LinkPhase::Closed || !Text(kStatusText).isEmpty(); }));
  EXPECT_TRUE(prompts.messages.isEmpty());
}

}  // namespace
}  // namespace fbg::test
