/*
 * Tests that LoadDialogSettings and SaveDialogSettings carry the dialog's settings to and from the
 * [parameter] section of config.ini. A load from a missing file gives the first-run defaults, and
 * stored text is parsed key by key: some keys fall back to their defaults, others are kept as
 * stored. A save writes its keys in a fixed order, replaces them in place on later saves, and
 * leaves other keys alone. Text holding a line break is refused for that key only, named in
 * refusedKeys and left at its old value. fileWritten tells whether the file was written at all.
 */
#include "settings/dialog_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "settings/config_access.h"
#include "tests/settings/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace fbg {
namespace {

using test::FileBytes;
using test::TempDir;
using test::WriteBytes;

class DialogSettingsTest : public ::testing::Test {
 protected:
  std::string Path() const { return (dir_ / "config.ini").string(); }
  TempDir dir_;
};

TEST_F(DialogSettingsTest, FirstRunDefaults) {
  // The file does not exist yet.
  const DialogSettings s = LoadDialogSettings(Path());
  EXPECT_EQ(s.comPortIndex, -1);
  EXPECT_EQ(s.baudIndex, 0);      // 19200
  EXPECT_EQ(s.protocolIndex, 1);  // v1.1
  EXPECT_EQ(s.rateIndex, 0);
  EXPECT_EQ(s.modbusIp, "");
  EXPECT_EQ(s.graphYMin, 1510000.0f);
  EXPECT_EQ(s.graphYMax, 1565000.0f);
  EXPECT_EQ(s.drawPhysicalValue, 0);
  EXPECT_EQ(s.rangeAdjust, 2.0f);
  EXPECT_EQ(s.singleSensor, 0);
  EXPECT_EQ(s.autoRange, 0);
  EXPECT_EQ(s.modbusTcp, 0);
  EXPECT_EQ(s.importantFirst, 1);
  EXPECT_EQ(s.modbusTcpPort, 1502);
  EXPECT_EQ(s.autoStart, 0);
  // The link the dialog starts with: serial, no saved name, port 7070.
  EXPECT_EQ(s.linkKind, 0);
  EXPECT_EQ(s.portName, "");
  EXPECT_EQ(s.udpPort, 7070);
}

TEST_F(DialogSettingsTest, StoredValues) {
  struct Row {
    const char* line;
    // A pointer to an int member, so one loop can check a different field for each line.
    int DialogSettings::*field;
    int expected;
  } rows[] = {
      {"modbustcpport=0", &DialogSettings::modbusTcpPort, 1502},  // a stored 0 falls back
      {"modbustcpport=abc", &DialogSettings::modbusTcpPort, 1502},
      {"modbustcpport=", &DialogSettings::modbusTcpPort, 1502},
      {"modbustcpport=502.7", &DialogSettings::modbusTcpPort, 502},
      {"BAUT=7", &DialogSettings::baudIndex, 7},  // out of the box's range: the window's call
      {"PROP=-1", &DialogSettings::protocolIndex, -1},
      {"SINGLESENSOR=5", &DialogSettings::singleSensor, 5},
      {"IDC_MOD_IMP_FIRST=abc", &DialogSettings::importantFirst,
       0},                                           // no number: 0, not the default
      {"COM=4", &DialogSettings::comPortIndex, -1},  // never read
      {"AUTOSTART=1", &DialogSettings::autoStart, 1},
      {"LINK=1", &DialogSettings::linkKind, 1},
      {"LINK=5", &DialogSettings::linkKind, 5},  // not a link kind: the window's call
      {"UDPPORT=7071.9", &DialogSettings::udpPort, 7071},
      {"UDPPORT=", &DialogSettings::udpPort, 7070},
      {"UDPPORT=0", &DialogSettings::udpPort, 0},  // as stored: opening it then asks for a port
  };
  for (const Row& r : rows) {
    // Each line is written alone and replaces the whole file, so no earlier row's key is still
    // present.
    WriteBytes(Path(), std::string("[parameter]\r\n") + r.line + "\r\n");
    EXPECT_EQ(LoadDialogSettings(Path()).*r.field, r.expected) << r.line;
  }
  WriteBytes(Path(), "[parameter]\r\nRANGEADJUST=abc\r\nMinWL=1520000.25\r\n");
  // RANGEADJUST with no number gives 0, not its default of 2.0.
  EXPECT_EQ(LoadDialogSettings(Path()).rangeAdjust, 0.0f);
  EXPECT_EQ(LoadDialogSettings(Path()).graphYMin, 1520000.25f);
  WriteBytes(Path(), "[parameter]\r\nPORTNAME= /dev/pts/7 \r\n");
  EXPECT_EQ(LoadDialogSettings(Path()).portName, "/dev/pts/7");
}

TEST_F(DialogSettingsTest, SavesTheFourteenKeysInOrderThenTheLink) {
  DialogSettings s;
  s.comPortIndex = 2;
  s.baudIndex = -1;
  s.protocolIndex = 2;
  s.rateIndex = 4;
  s.modbusIp = "192.168.0.7";
  s.graphYMin = 1520000.0f;
  s.graphYMax = 1560000.5f;
  s.drawPhysicalValue = 1;
  s.rangeAdjust = 2.5f;
  s.singleSensor = 1;
  s.autoRange = 1;
  s.modbusTcp = 0;
  s.importantFirst = 1;
  s.modbusTcpPort = 502;
  s.autoStart = 1;  // not part of the close-time save
  s.linkKind = 1;
  s.portName = "/dev/ttyUSB1";
  s.udpPort = 7071;
  // Nothing in s holds a line break, so the save is expected to be complete.
  ASSERT_TRUE(SaveDialogSettings(Path(), s).Complete());
  // Floats are written with six decimals, and AUTOSTART does not appear even though it is set.
  EXPECT_EQ(FileBytes(Path()),
            "[parameter]\r\n"
            "COM=2\r\n"
            "BAUT=-1\r\n"
            "PROP=2\r\n"
            "RATE=4\r\n"
            "ModbusIP=192.168.0.7\r\n"
            "MinWL=1520000.000000\r\n"
            "MaxWL=1560000.500000\r\n"
            "DRAWPV=1\r\n"
            "RANGEADJUST=2.500000\r\n"
            "SINGLESENSOR=1\r\n"
            "AUTORANGE=1\r\n"
            "MODBUSTCP=0\r\n"
            "IDC_MOD_IMP_FIRST=1\r\n"
            "modbustcpport=502\r\n"
            "LINK=1\r\n"
            "PORTNAME=/dev/ttyUSB1\r\n"
            "UDPPORT=7071\r\n");

  // A later save replaces in place and keeps what it does not own.
  ASSERT_TRUE(WriteConfigInt(Path(), "AUTOSTART", 1));
  // The AUTOSTART written above now sits after UDPPORT. This second save must replace its own keys
  // where they are and leave AUTOSTART there.
  s.rateIndex = 1;
  // An empty port name is saved as PORTNAME= and reads back empty.
  s.portName = "";  // a cleared port box
  ASSERT_TRUE(SaveDialogSettings(Path(), s).Complete());
  const DialogSettings back = LoadDialogSettings(Path());
  EXPECT_EQ(back.rateIndex, 1);
  EXPECT_EQ(back.autoStart, 1);
  EXPECT_EQ(back.graphYMax, 1560000.5f);
  EXPECT_EQ(back.modbusIp, "192.168.0.7");
  EXPECT_EQ(back.linkKind, 1);
  EXPECT_EQ(back.portName, "");
  EXPECT_EQ(back.udpPort, 7071);
  EXPECT_NE(FileBytes(Path()).find("modbustcpport=502\r\nLINK=1\r\nPORTNAME=\r\nUDPPORT=7071\r\n"
                                   "AUTOSTART=1\r\n"),
            std::string::npos);
}

TEST_F(DialogSettingsTest, AnAddressWithALineBreakIsLeftOutAndReported) {
  DialogSettings s;
  // An address whose line break would start a line COM=9 in the file.
  s.modbusIp = "1.2.3.4\nCOM=9";
  s.rateIndex = 3;
  const DialogSettingsSaved saved = SaveDialogSettings(Path(), s);
  EXPECT_FALSE(saved.Complete());
  // The rest of the save still reached the file, so the rate index comes back.
  EXPECT_TRUE(saved.fileWritten);
  const DialogSettings back = LoadDialogSettings(Path());
  EXPECT_EQ(back.rateIndex, 3);
  EXPECT_EQ(back.modbusIp, "");
  // COM reads -1, the saved comPortIndex of a default s, and not 9 from the refused address. The
  // lookup's own default here is 0.
  EXPECT_EQ(ReadConfigInt(Path(), "parameter", "COM", 0), -1);
}

TEST_F(DialogSettingsTest, TextWithALineBreakKeepsItsOldValueAndTheRestIsSaved) {
  struct Row {
    const char* modbusIp;
    const char* portName;
    std::vector<std::string_view> refused;
    const char* modbusIpAfter;
  } rows[] = {
      {"10.0.0.1", "/dev/ttyS1\n", {"PORTNAME"}, "10.0.0.1"},
      {"10.0.0.1", "/dev/tty\rS1", {"PORTNAME"}, "10.0.0.1"},
      {"10.0.0.1\r\n", "/dev/ttyS1\nLINK=0", {"ModbusIP", "PORTNAME"}, "10.9.9.9"},
  };
  for (const Row& r : rows) {
    // The old values of both text keys are stored first, so a refused key shows up as its old
    // value.
    WriteBytes(Path(), "[parameter]\r\nModbusIP=10.9.9.9\r\nPORTNAME=/dev/pts/3\r\n");
    DialogSettings s;
    s.modbusIp = r.modbusIp;
    s.portName = r.portName;
    s.linkKind = 1;
    s.udpPort = 9000;
    const DialogSettingsSaved saved = SaveDialogSettings(Path(), s);
    EXPECT_TRUE(saved.fileWritten) << r.portName;
    // refusedKeys lists the refused keys in save order, ModbusIP before PORTNAME.
    EXPECT_EQ(saved.refusedKeys, r.refused) << r.portName;
    const DialogSettings back = LoadDialogSettings(Path());
    // Every row's port name holds a '\n' or '\r', so PORTNAME always keeps /dev/pts/3.
    EXPECT_EQ(back.portName, "/dev/pts/3") << r.portName;
    EXPECT_EQ(back.modbusIp, r.modbusIpAfter) << r.portName;
    // LINK, saved before PORTNAME, and UDPPORT, saved after it, are both written.
    EXPECT_EQ(back.linkKind, 1) << r.portName;
    EXPECT_EQ(back.udpPort, 9000) << r.portName;
  }
}

TEST_F(DialogSettingsTest, AFileThatCannotBeWrittenIsReportedAsNotWritten) {
  // A folder where the file should be: nothing can replace it.
  std::filesystem::create_directory(Path());
  DialogSettings s;
  // The port name also holds a line break, so refusedKeys is filled even when the file cannot be
  // written.
  s.portName = "/dev/ttyS1\n";
  const DialogSettingsSaved saved = SaveDialogSettings(Path(), s);
  EXPECT_FALSE(saved.fileWritten);
  EXPECT_EQ(saved.refusedKeys, std::vector<std::string_view>{"PORTNAME"});
  EXPECT_TRUE(std::filesystem::is_directory(Path()));
}

TEST_F(DialogSettingsTest, WindowPlaceIsSavedAfterTheLinkOnlyWhenItHasASize) {
  DialogSettings s;
  // A default s has no window size, so no WINDOW key is written.
  ASSERT_TRUE(SaveDialogSettings(Path(), s).Complete());
  EXPECT_EQ(FileBytes(Path()).find("WINDOW"), std::string::npos);

  // A window left of the first screen keeps its negative place.
  s.windowX = -1200;
  s.windowY = 35;
  s.windowWidth = 1180;
  s.windowHeight = 640;
  ASSERT_TRUE(SaveDialogSettings(Path(), s).Complete());
  const std::string bytes = FileBytes(Path());
  // The four window keys follow UDPPORT in the order X, Y, width, height.
  EXPECT_NE(bytes.find("UDPPORT=7070\r\nWINDOWX=-1200\r\nWINDOWY=35\r\n"
                       "WINDOWWIDTH=1180\r\nWINDOWHEIGHT=640\r\n"),
            std::string::npos)
      << bytes;
  const DialogSettings back = LoadDialogSettings(Path());
  EXPECT_EQ(back.windowX, -1200);
  EXPECT_EQ(back.windowY, 35);
  EXPECT_EQ(back.windowWidth, 1180);
  EXPECT_EQ(back.windowHeight, 640);
  // A missing file gives a window width of 0, the no-size case.
  EXPECT_EQ(LoadDialogSettings((dir_ / "none.ini").string()).windowWidth, 0);
}

}  // namespace
}  // namespace fbg
