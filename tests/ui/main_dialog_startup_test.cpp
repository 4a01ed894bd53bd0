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

// Each listed number must find a control through FindControl, and so must every channel box; the
// eight numbers in the second loop must also resolve to CFloatEdit.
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

// These are the defaults when no configuration file exists; a TrendDivisor of 1 goes with the rate
// box showing "1".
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
  // The options mirror the boxes: every channel starts shown.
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
  // The serial link is the default, so the UDP source address and receive port fields start
  // disabled. The serial port box starts enabled, with its first listed item selected.
  EXPECT_FALSE(Control<QWidget>(kSourceAddress)->isEnabled());
  EXPECT_FALSE(Control<QWidget>(kReceivePort)->isEnabled());
  // Read-only, but enabled so that a long status can be scrolled and copied.
  EXPECT_TRUE(Control<QWidget>(kStatusText)->isEnabled());
  EXPECT_TRUE(Control<QLineEdit>(kStatusText)->isReadOnly());
  EXPECT_TRUE(Control<QWidget>(kSerialPort)->isEnabled());
  EXPECT_GE(Control<QComboBox>(kSerialPort)->count(), 1);
  EXPECT_EQ(Control<QComboBox>(kSerialPort)->currentIndex(), 0);
  // The Modbus enable box exists but is not shown in the dialog.
  EXPECT_FALSE(Control<QWidget>(kModbusEnable)->isVisibleTo(dialog.get()));
  EXPECT_FALSE(Text(kClock).isEmpty());
  // The refresh timer does not run while the link is closed.
  EXPECT_FALSE(dialog->RefreshTimerActive());
  // The dialog does not create the file just by starting.
  EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
}

TEST_F(DialogTest, SavedOptionsAreRestored) {
  // Values are read leniently. BAUT 2 and PROP 0 pick list items by index (921600, v1.0), a
  // non-number RANGEADJUST reads as 0.00, a SINGLESENSOR of 5 still ticks the box, and a
  // modbustcpport of 0 leaves the default 1502, while ModbusIP is taken as written.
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
  // A stored rate sets the box item and the divisor together: 0, 2 and 4 give 1, 4 and 16. Both 7
  // and -1 match no item, so the box is left empty and the divisor falls back to 16.
  const Row rows[] = {{"4", "16", 16}, {"0", "1", 1}, {"2", "4", 4}, {"7", "", 16}, {"-1", "", 16}};
  for (const Row& r : rows) {
    // Each round writes its own file and starts a fresh dialog, so no row inherits the previous
    // row's options.
    WriteConfig(std::string("RATE=") + r.stored + "\n");
    StartDialog();
    EXPECT_EQ(Text(kRefreshSpeed), r.shown) << r.stored;
    EXPECT_EQ(tables->modes.TrendDivisor.load(), r.divisor) << r.stored;
  }
}

TEST_F(DialogTest, CloseBoxSavesFourteenKeysAndWritesBackWhatItRead) {
  // BAUT 7 is out of range, so no baud item is selected (index -1) and the close writes -1 back;
  // SINGLESENSOR 5 is saved back as 1.
  WriteConfig("BAUT=7\nSINGLESENSOR=5\n");
  StartDialog();
  EXPECT_EQ(Control<QComboBox>(kBaudRate)->currentIndex(), -1);
  const std::string firstPort = Text(kSerialPort).toStdString();
  CloseWithCloseBox();
  EXPECT_FALSE(dialog->isVisible());
  auto keys = ConfigKeys();
  // The window's place and size follow; their values are tested with the
  // window's geometry.
  for (const char* key : {"WINDOWX", "WINDOWY", "WINDOWWIDTH", "WINDOWHEIGHT"}) {
    // erase returns 1 only when the key was present, so this proves the four geometry keys exist
    // before the remaining keys are compared as a whole.
    EXPECT_EQ(keys.erase(key), 1u) << key;
  }
  // Floats are saved with six decimals, and the link is saved as serial (LINK 0) with the start-up
  // port name and the default receive port. The fourteen fixed keys, plus LINK, PORTNAME and
  // UDPPORT, plus the four geometry keys make 21 keys in the file.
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
                                                       {"modbustcpport", "1502"},
                                                       {"LINK", "0"},
                                                       {"PORTNAME", firstPort},
                                                       {"UDPPORT", "7070"}};
  EXPECT_EQ(keys, expected);
  // Stored keys are replaced where they stand, the others follow in the
  // order of the save.
  const std::vector<std::string> order = {"BAUT",
                                          "SINGLESENSOR",
                                          "COM",
                                          "PROP",
                                          "RATE",
                                          "ModbusIP",
                                          "MinWL",
                                          "MaxWL",
                                          "DRAWPV",
                                          "RANGEADJUST",
                                          "AUTORANGE",
                                          "MODBUSTCP",
                                          "IDC_MOD_IMP_FIRST",
                                          "modbustcpport",
                                          "LINK",
                                          "PORTNAME",
                                          "UDPPORT",
                                          "WINDOWX",
                                          "WINDOWY",
                                          "WINDOWWIDTH",
                                          "WINDOWHEIGHT"};
  EXPECT_EQ(ConfigKeyOrder(), order);
}

// Each row sets the link controls, closes with the close box and checks what is stored. The serial
// default saves the first listed port and 7070. UDP with a typed path and "9001.7" saves LINK 1,
// that path and 9001 with the fraction dropped. An empty port and "abc" save an empty name and 0.
// None of the rows raises a message box.
TEST_F(DialogTest, CloseBoxSavesTheLinkAsItStandsAfterTheFourteenKeys) {
  struct Row {
    bool udp;
    const char* portText;  // typed into 1016; nullptr: the start-up item
    const char* receivePort;
    const char* link;
    const char* portName;  // nullptr: the start-up item
    const char* udpPort;
  } rows[] = {
      {false, nullptr, "7070", "0", nullptr, "7070"},
      {true, "/dev/pts/42", "9001.7", "1", "/dev/pts/42", "9001"},
      {false, "", "abc", "0", "", "0"},
  };
  const std::vector<std::string> order = {"COM",
                                          "BAUT",
                                          "PROP",
                                          "RATE",
                                          "ModbusIP",
                                          "MinWL",
                                          "MaxWL",
                                          "DRAWPV",
                                          "RANGEADJUST",
                                          "SINGLESENSOR",
                                          "AUTORANGE",
                                          "MODBUSTCP",
                                          "IDC_MOD_IMP_FIRST",
                                          "modbustcpport",
                                          "LINK",
                                          "PORTNAME",
                                          "UDPPORT",
                                          "WINDOWX",
                                          "WINDOWY",
                                          "WINDOWWIDTH",
                                          "WINDOWHEIGHT"};
  for (const Row& r : rows) {
    // Removing the file makes every key new, so the key order is exactly the order of the save.
    std::filesystem::remove(ConfigFile());
    StartDialog();
    const std::string firstPort = Text(kSerialPort).toStdString();
    if (r.udp) Click(kUdpRadio);
    if (r.portText != nullptr) Control<QComboBox>(kSerialPort)->setEditText(r.portText);
    Control<QLineEdit>(kReceivePort)->setText(r.receivePort);
    CloseWithCloseBox();
    EXPECT_EQ(ConfigKeyOrder(), order) << r.receivePort;
    const auto keys = ConfigKeys();
    EXPECT_EQ(keys.at("LINK"), r.link) << r.receivePort;
    EXPECT_EQ(keys.at("PORTNAME"), r.portName != nullptr ? r.portName : firstPort) << r.receivePort;
    EXPECT_EQ(keys.at("UDPPORT"), r.udpPort) << r.receivePort;
    EXPECT_TRUE(prompts.messages.isEmpty()) << r.receivePort;
  }
}

// A port name holding a line break is not stored. PORTNAME keeps the name read at start, RATE
// keeps 2 rather than the 0 after the break, LINK is still saved, and the file still holds 21
// keys; the one message box names PORTNAME.
TEST_F(DialogTest, APortNameWithALineBreakIsNotSavedAndTheOperatorIsTold) {
  WriteConfig("PORTNAME=/dev/pts/3\nRATE=2\n");
  StartDialog();
  Control<QComboBox>(kSerialPort)->setEditText("/dev/pts/4\nRATE=0");
  Click(kUdpRadio);
  CloseWithCloseBox();
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_TRUE(prompts.messages[0].contains("PORTNAME")) << prompts.messages[0].toStdString();
  const auto keys = ConfigKeys();
  EXPECT_EQ(keys.at("PORTNAME"), "/dev/pts/3");  // the last name that could be stored
  EXPECT_EQ(keys.at("RATE"), "2");
  EXPECT_EQ(keys.at("LINK"), "1");
  EXPECT_EQ(ConfigKeyOrder().size(), 21u);
}

// Closed by a signal or the display's loss: no one is there to answer, so
// nothing asks or shows a box (a logout would wait on it); the settings are
// saved as by the close box and the recording is ended.
TEST_F(DialogTest, AnUnattendedCloseSavesAsTheCloseBoxWithoutAskingOrShowingABox) {
  WriteConfig("PORTNAME=/dev/pts/3\n");
  StartDialog();
  Control<QComboBox>(kSerialPort)->setEditText("/dev/pts/4\nRATE=0");
  Click(kUdpRadio);
  Control<QLineEdit>(kSaveFolder)->setText(QString::fromStdString((dir / "rows.csv").string()));
  Click(kSaveData);
  ASSERT_TRUE(Checked(kSaveData));
  // The unattended close saves and ends the recording, and it stays silent even with the refused
  // port name, which makes the close box show a message.
  dialog->CloseUnattended("test");
  EXPECT_TRUE(prompts.questions.isEmpty());
  EXPECT_TRUE(prompts.messages.isEmpty());
  const auto keys = ConfigKeys();
  EXPECT_EQ(keys.at("LINK"), "1");
  EXPECT_EQ(keys.at("PORTNAME"), "/dev/pts/3");  // refused, as by the close box
  // The recording's file is on disk after the recording is ended.
  EXPECT_TRUE(std::filesystem::exists(dir / "rows.csv"));
  // The close that follows goes through without a question.
  dialog->reject();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(prompts.questions.isEmpty());
}

// Escape, even while typing in a field, asks how to close; cancel is the
// default and keeps everything; the close without saving stays available.
TEST_F(DialogTest, EscapeAsksAndOnlyTheChosenCloseHappens) {
  StartDialog();
  // The min range field takes typed text and then Escape, which shows that Escape still reaches
  // the dialog while a field has focus.
  auto* rate = Control<QLineEdit>(kGraphYMin);
  rate->setFocus();
  QTest::keyClicks(rate, "25");
  // The default close answer is cancel: the window stays open and no configuration file is
  // written.
  QTest::keyClick(rate, Qt::Key_Escape);
  EXPECT_EQ(prompts.questions.size(), 1);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(std::filesystem::exists(ConfigFile()));

  // closeAnswer stays set in prompts across the following start, so the Escape after the link
  // change there also closes without saving.
  prompts.closeAnswer = ui::CloseChoice::CloseWithoutSaving;
  QTest::keyClick(rate, Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_FALSE(std::filesystem::exists(ConfigFile()));

  // Nor does it touch a file that is there, whatever was changed in the link.
  WriteConfig("AUTOSTART=1\nLINK=0\nPORTNAME=/nonexistent-fbg/port\nUDPPORT=9000\n");
  // The keys are copied before the start, to show that the unsaved close leaves the file as it
  // was, although AUTOSTART tries to open a port that does not exist.
  const std::map<std::string, std::string> before = ConfigKeys();
  StartDialog();
  Click(kUdpRadio);
  Control<QLineEdit>(kReceivePort)->setText("9100");
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(ConfigKeys(), before);

  // Saved and closed: as the close box.
  prompts.closeAnswer = ui::CloseChoice::SaveAndClose;
  // StartDialog does not reset prompts: the count of 4 is one question per Escape across the three
  // starts.
  StartDialog();
  Click(kUdpRadio);
  Control<QLineEdit>(kReceivePort)->setText("9100");
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(ConfigKeys().at("UDPPORT"), "9100");
  EXPECT_EQ(prompts.questions.size(), 4);
}

TEST_F(DialogTest, AutoStartBoxIsWrittenAtOnceAndOpensTheLinkNextTime) {
  StartDialog();
  // AUTOSTART is written on each click, without waiting for a close; the third click leaves the
  // box ticked for the next start.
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
  // Either the link has left Closed or the worker has put its failure into the status text; both
  // show that the opening was attempted, and neither raises a message box.
  EXPECT_TRUE(WaitFor(
      [&] { return dialog->Link().Phase() != LinkPhase::Closed || !Text(kStatusText).isEmpty(); }));
  EXPECT_TRUE(prompts.messages.isEmpty());
}

// Start-ups that leave the link closed: without "AUTOSTART" nothing of the
// saved link is applied; with it the saved link stands in the controls and
// the opening fails as a click on 1017 would.
TEST_F(DialogTest, AutoStartRestoresTheSavedLinkOnlyWhenSet) {
  struct Row {
    const char* config;
    bool autoStart;
    bool udp;
    const char* portText;  // nullptr: the start-up item 0
    const char* receivePort;
    bool modbus;
    const char* messageBox;  // "" none
    bool statusText;         // the worker reports its failure
  } rows[] = {
      {"AUTOSTART=0\nLINK=1\nPORTNAME=/dev/pts/99\nUDPPORT=9000\nMODBUSTCP=1\n", false, false,
       nullptr, "7070", false, "", false},
      {"AUTOSTART=1\nLINK=1\nUDPPORT=0\n", true, true, nullptr, "0", false, "请输入端口号.", false},
      // A "LINK" that is no link kind keeps the serial port.
      {"AUTOSTART=2\nLINK=7\nPORTNAME=/nonexistent-fbg/port\nUDPPORT=9000\nMODBUSTCP=1\n", true,
       false, "/nonexistent-fbg/port", "9000", true, "", true},
  };
  // With AUTOSTART 0, none of LINK, PORTNAME, UDPPORT or MODBUSTCP is applied. AUTOSTART 1 with
  // UDP port 0 selects UDP, and the opening is refused with the port message box and no status
  // text. AUTOSTART 2 counts as set: LINK 7 keeps the serial radio, the unlisted port name is put
  // in as text, Modbus is ticked, and the worker's failure lands in the status field.
  for (const Row& r : rows) {
    WriteConfig(r.config);
    // Messages collected in prompts carry over from one start to the next, so each row begins with
    // an empty list.
    prompts.messages.clear();
    StartDialog();
    const char* what = r.config;
    // The worker reports its failure asynchronously, so the status text is waited for before the
    // link phase is checked.
    if (r.statusText) {
      EXPECT_TRUE(WaitFor([&] { return !Text(kStatusText).isEmpty(); })) << what;
    }
    EXPECT_TRUE(WaitFor([&] { return dialog->Link().Phase() == LinkPhase::Closed; })) << what;
    // Queued messages are handled so that the controls reflect every report before they are read.
    HandleMessages();
    EXPECT_EQ(Checked(kAutoStart), r.autoStart) << what;
    EXPECT_EQ(Checked(kUdpRadio), r.udp) << what;
    EXPECT_EQ(Checked(kSerialRadio), !r.udp) << what;
    EXPECT_EQ(Control<QWidget>(kReceivePort)->isEnabled(), r.udp) << what;
    EXPECT_EQ(Control<QWidget>(kSerialPort)->isEnabled(), !r.udp) << what;
    auto* port = Control<QComboBox>(kSerialPort);
    if (r.portText == nullptr) {
      EXPECT_EQ(port->currentIndex(), 0) << what;
    } else {
      EXPECT_EQ(port->currentText(), r.portText) << what;
    }
    EXPECT_EQ(Text(kReceivePort), r.receivePort) << what;
    EXPECT_EQ(Checked(kModbusEnable), r.modbus) << what;
    // The Modbus port field is editable only while Modbus is not enabled.
    EXPECT_EQ(Control<QWidget>(kModbusPort)->isEnabled(), !r.modbus) << what;
    EXPECT_EQ(prompts.messages.value(0), QString::fromUtf8(r.messageBox)) << what;
    EXPECT_LE(prompts.messages.size(), 1) << what;
    // In the rows without a worker failure, the status field stays empty: a refused or skipped
    // opening leaves no status report.
    EXPECT_EQ(Text(kStatusText).isEmpty(), !r.statusText) << what;
    EXPECT_EQ(Text(kOpenClose), QString::fromUtf8("打开")) << what;
  }
}

}  // namespace
}  // namespace fbg::test
