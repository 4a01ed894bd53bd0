#include "settings/dialog_settings.h"

#include <gtest/gtest.h>

#include <string>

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
}

TEST_F(DialogSettingsTest, StoredValues) {
  struct Row {
    const char* line;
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
      {"IDC_MOD_IMP_FIRST=abc", &DialogSettings::importantFirst, 0},  // no number: 0, not the default
      {"COM=4", &DialogSettings::comPortIndex, -1},                   // never read
      {"AUTOSTART=1", &DialogSettings::autoStart, 1},
  };
  for (const Row& r : rows) {
    WriteBytes(Path(), std::string("[parameter]\r\n") + r.line + "\r\n");
    EXPECT_EQ(LoadDialogSettings(Path()).*r.field, r.expected) << r.line;
  }
  WriteBytes(Path(), "[parameter]\r\nRANGEADJUST=abc\r\nMinWL=1520000.25\r\n");
  EXPECT_EQ(LoadDialogSettings(Path()).rangeAdjust, 0.0f);
  EXPECT_EQ(LoadDialogSettings(Path()).graphYMin, 1520000.25f);
}

TEST_F(DialogSettingsTest, SavesTheFourteenKeysInOrder) {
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
  ASSERT_TRUE(SaveDialogSettings(Path(), s));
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
            "modbustcpport=502\r\n");

  // A later save replaces in place and keeps what it does not own.
  ASSERT_TRUE(WriteConfigInt(Path(), "AUTOSTART", 1));
  s.rateIndex = 1;
  ASSERT_TRUE(SaveDialogSettings(Path(), s));
  const DialogSettings back = LoadDialogSettings(Path());
  EXPECT_EQ(back.rateIndex, 1);
  EXPECT_EQ(back.autoStart, 1);
  EXPECT_EQ(back.graphYMax, 1560000.5f);
  EXPECT_EQ(back.modbusIp, "192.168.0.7");
}

TEST_F(DialogSettingsTest, AnAddressWithALineBreakIsLeftOutAndReported) {
  DialogSettings s;
  s.modbusIp = "1.2.3.4\nCOM=9";
  s.rateIndex = 3;
  EXPECT_FALSE(SaveDialogSettings(Path(), s));
  const DialogSettings back = LoadDialogSettings(Path());
  EXPECT_EQ(back.rateIndex, 3);
  EXPECT_EQ(back.modbusIp, "");
  EXPECT_EQ(ReadConfigInt(Path(), "parameter", "COM", 0), -1);
}

}  // namespace
}  // namespace fbg
