#pragma once
// The numbers of the main dialog's controls. Every control carries its number
// as the dynamic property "controlId", so code and tests can address it.

#include <array>

#include "core/limits.h"

namespace fbg::ui::ids {

inline constexpr int kChooseRecordFile = 1000;  // push button "路径..."
inline constexpr int kSetRange = 1001;
inline constexpr int kResetRange = 1002;
inline constexpr int kReadingsList = 1003;
inline constexpr int kSaveFolder = 1004;
inline constexpr int kExportColumns = 1006;
inline constexpr int kControlPanel = 1007;
inline constexpr int kStatusText = 1008;
inline constexpr int kModbusPort = 1009;
inline constexpr int kRangeBoundary = 1010;
inline constexpr int kReceiveField = 1011;
inline constexpr int kReceiveCounter = 1012;
inline constexpr int kSingleSensor = 1013;
inline constexpr int kSpareLabel = 1014;
inline constexpr int kPassCounter = 1015;
inline constexpr int kSerialPort = 1016;
inline constexpr int kOpenClose = 1017;
inline constexpr int kGraphArea = 1018;
inline constexpr int kGraphYMin = 1019;
inline constexpr int kGraphYMax = 1020;
inline constexpr int kSelectedChannel = 1021;
inline constexpr int kSelectedSensor = 1022;
inline constexpr int kAutoRange = 1023;
inline constexpr int kRefreshSpeed = 1024;
inline constexpr int kRefreshOnData = 1025;
inline constexpr int kDrawPhysical = 1026;
inline constexpr int kWindowMatching = 1027;
inline constexpr int kSaveData = 1028;
inline constexpr int kSensorConfig = 1029;
inline constexpr int kAutoStart = 1030;
inline constexpr int kModbusEnable = 1031;
inline constexpr int kModbusImportantFirst = 1032;
inline constexpr int kModbusAddress = 1033;
inline constexpr int kAutoHalfWidth = 1034;
inline constexpr int kAutoInitialValue = 1035;
inline constexpr int kModbusAddressLabel = 1036;
inline constexpr int kAutoConfigure = 1037;
inline constexpr int kAutoCoefficient = 1038;
inline constexpr int kDeviceModeLabel = 1039;
inline constexpr int kJumpThreshold = 1040;
inline constexpr int kChangeLog = 1041;
inline constexpr int kProtocol = 1042;
inline constexpr int kWavelengthModeButton = 1052;
inline constexpr int kStatusCode = 1053;
inline constexpr int kSerialRadio = 1054;
inline constexpr int kUdpRadio = 1055;
inline constexpr int kReceivePort = 1056;
inline constexpr int kIpLabel = 1057;
inline constexpr int kBaudRate = 1058;
inline constexpr int kSourceAddress = 1059;
inline constexpr int kSaveFrequency = 1060;
inline constexpr int kJumpMonitor = 1061;
inline constexpr int kSpectrumModeButton = 1062;
inline constexpr int kZeroSensors = 1063;
inline constexpr int kCompactList = 1064;
inline constexpr int kDynamicTracking = 1065;
inline constexpr int kClock = 1066;
inline constexpr int kFixedColumns = 1067;
inline constexpr int kWriteImmediately = 1068;
inline constexpr int kHideAllChannels = 1085;
inline constexpr int kSendPort = 1086;
inline constexpr int kCurveRefresh = 1089;
// Our own: the language box "语言/Language".
inline constexpr int kLanguage = 2001;
// Our own: the graph's X labels, "时间坐标".
inline constexpr int kXAxis = 2002;
// Our own: the layout's folds. "全部通道" ticks every channel box, the
// channel toggle shows or hides the boxes, the panel toggle folds the control
// panel to its one line of page tabs, the tabs choose the page shown.
inline constexpr int kShowAllChannels = 2003;
inline constexpr int kChannelToggle = 2004;
inline constexpr int kPanelToggle = 2005;
inline constexpr int kPanelTabs = 2006;
inline constexpr int kGraphSplitter = 2007;
// Our own: "打开记录...", a recording shown in the graph.
inline constexpr int kOpenRecording = 2008;

// Channel boxes, index 0 = channel 1. The second row skips 1089, which is
// the curve refresh box.
inline constexpr std::array<int, kChannelCount> kChannelBoxes = {
    1069, 1070, 1071, 1072, 1073, 1074, 1075, 1076, 1077, 1078, 1079, 1080, 1081, 1082, 1083, 1084,
    1087, 1088, 1090, 1091, 1092, 1093, 1094, 1095, 1096, 1097, 1098, 1099, 1100, 1101, 1102, 1103};

// Channel (0-based) of a channel box number, -1 when the number is no channel box.
constexpr int ChannelOfBox(int id) {
  for (int c = 0; c < kChannelCount; ++c) {
    if (kChannelBoxes[c] == id) return c;
  }
  return -1;
}

}  // namespace fbg::ui::ids
