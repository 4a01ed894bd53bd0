#pragma once
// Every section and key name of config.ini, in one place. Names are matched
// without regard to case when the file is read, so these spellings matter only
// for what a fresh file shows.

#include <array>
#include <string_view>

#include "core/protocol.h"

namespace fbg::config {

inline constexpr std::string_view kFileName = "config.ini";

// The dialog's options.
inline constexpr std::string_view kParameterSection = "parameter";

inline constexpr std::string_view kCom = "COM";
inline constexpr std::string_view kBaud = "BAUT";
inline constexpr std::string_view kProtocol = "PROP";
inline constexpr std::string_view kRate = "RATE";
inline constexpr std::string_view kModbusIp = "ModbusIP";
inline constexpr std::string_view kGraphMin = "MinWL";
inline constexpr std::string_view kGraphMax = "MaxWL";
inline constexpr std::string_view kDrawValue = "DRAWPV";
inline constexpr std::string_view kRangeAdjust = "RANGEADJUST";
inline constexpr std::string_view kSingleSensor = "SINGLESENSOR";
inline constexpr std::string_view kAutoRange = "AUTORANGE";
inline constexpr std::string_view kModbusTcp = "MODBUSTCP";
inline constexpr std::string_view kImportantFirst = "IDC_MOD_IMP_FIRST";
inline constexpr std::string_view kModbusTcpPort = "modbustcpport";
inline constexpr std::string_view kAutoStart = "AUTOSTART";
// The link to open again when "AUTOSTART" is set: written at close after the
// fourteen option keys, read back only for the automatic opening.
inline constexpr std::string_view kLinkKind = "LINK";      // 0 serial port, 1 UDP
inline constexpr std::string_view kPortName = "PORTNAME";  // text of the port box 1016
inline constexpr std::string_view kUdpPort = "UDPPORT";    // number in the receive port edit 1056
// Where the window was and how large, written at close after the link keys;
// pixels, position of the frame's top-left corner.
inline constexpr std::string_view kWindowX = "WINDOWX";
inline constexpr std::string_view kWindowY = "WINDOWY";
inline constexpr std::string_view kWindowWidth = "WINDOWWIDTH";
inline constexpr std::string_view kWindowHeight = "WINDOWHEIGHT";
// "时间坐标", what the graph's X labels count: 0 samples, 1 seconds before the
// newest sample, 2 clock time. Written after the window keys, and only once
// it was chosen: a file of someone who never chose keeps its keys.
inline constexpr std::string_view kXAxis = "XAXIS";
// The graph's share of the height it shares with the readings list (the
// splitter between them), per mille; written at close after "XAXIS".
inline constexpr std::string_view kGraphShare = "GRAPHSHARE";
// The window's language chosen in the window: "zh" or "en"; empty or missing,
// the desktop's. Written when chosen, read at start (before the window exists).
inline constexpr std::string_view kLanguage = "LANGUAGE";

// Defaults of the "parameter" keys that have one.
inline constexpr int kDefaultBaud = 0;  // 19200
inline constexpr int kDefaultProtocol = fbg::kDefaultProtocolVersion;
inline constexpr int kDefaultRate = 0;                            // divisor 1
inline constexpr float kDefaultGraphMin = 1510000.0f;             // pm
inline constexpr float kDefaultGraphMax = 1510000.0f + 55000.0f;  // pm
inline constexpr float kDefaultRangeAdjust = 2.0f;
inline constexpr int kDefaultImportantFirst = 1;
inline constexpr int kDefaultModbusTcpPort = 1502;  // also replaces a stored 0
inline constexpr int kDefaultLinkKind = 0;          // serial, as the dialog starts
inline constexpr int kDefaultUdpPort = 7070;        // what the receive port edit starts with
inline constexpr int kNoSelection = -1;             // a box without selection; COM never chosen

// The nine per-sensor sections, in the order they are read and written.
inline constexpr std::string_view kFUNA = "FUNA";
inline constexpr std::string_view kFUNB = "FUNB";
inline constexpr std::string_view kFUNC = "FUNC";
inline constexpr std::string_view kWL0 = "WL0";
inline constexpr std::string_view kMinWL = "MinWL";
inline constexpr std::string_view kMaxWL = "MaxWL";
inline constexpr std::string_view kTC = "TC";
inline constexpr std::string_view kTCH = "TCH";
inline constexpr std::string_view kTCS = "TCS";

inline constexpr int kSensorFieldCount = 9;
inline constexpr std::array<std::string_view, kSensorFieldCount> kSensorSections = {
    kFUNA, kFUNB, kFUNC, kWL0, kMinWL, kMaxWL, kTC, kTCH, kTCS};

// The six per-sensor sections of the limit alarms, beside the nine above. An
// absent or empty key is no limit (LOLO..HIHI), or the default (the rest).
inline constexpr std::string_view kAlarmLoLo = "ALARMLOLO";        // alarm below, unit of ALARMQTY
inline constexpr std::string_view kAlarmLo = "ALARMLO";            // warning below
inline constexpr std::string_view kAlarmHi = "ALARMHI";            // warning above
inline constexpr std::string_view kAlarmHiHi = "ALARMHIHI";        // alarm above
inline constexpr std::string_view kAlarmHyst = "ALARMHYST";        // clearing margin, default 0
inline constexpr std::string_view kAlarmDelayMs = "ALARMDELAYMS";  // ms past a limit, default 0
inline constexpr std::string_view kAlarmQty = "ALARMQTY";  // 0 physical value, 1 wavelength (pm)

// Key of a sensor inside its section: "CH%d_S%d" with 1-based numbers.
inline constexpr int kSensorKeyCapacity = 16;  // "CH32_S30" and room to spare

}  // namespace fbg::config
