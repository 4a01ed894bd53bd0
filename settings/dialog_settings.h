#pragma once
// The main dialog's options in section "parameter", as a plain struct the
// window fills from (and applies to) its controls. Window thread only.

#include <string>
#include <string_view>
#include <vector>

#include "settings/config_keys.h"

namespace fbg {

struct DialogSettings {
  int comPortIndex = config::kNoSelection;              // "COM": index of the chosen port, -1 none
  int baudIndex = config::kDefaultBaud;                 // "BAUT": box 1058, -1 no selection
  int protocolIndex = config::kDefaultProtocol;         // "PROP": box 1042
  int rateIndex = config::kDefaultRate;                 // "RATE": box 1024
  std::string modbusIp;                                 // "ModbusIP": text of box 1033
  float graphYMin = config::kDefaultGraphMin;           // "MinWL": GraphYMin, pm
  float graphYMax = config::kDefaultGraphMax;           // "MaxWL": GraphYMax, pm
  int drawPhysicalValue = 0;                            // "DRAWPV": check 1026
  float rangeAdjust = config::kDefaultRangeAdjust;      // "RANGEADJUST": number of edit 1010
  int singleSensor = 0;                                 // "SINGLESENSOR": check 1013
  int autoRange = 0;                                    // "AUTORANGE": check 1023
  int modbusTcp = 0;                                    // "MODBUSTCP": check 1031
  int importantFirst = config::kDefaultImportantFirst;  // "IDC_MOD_IMP_FIRST": check 1032
  int modbusTcpPort = config::kDefaultModbusTcpPort;    // "modbustcpport": edit 1009
  int autoStart = 0;                                    // "AUTOSTART": check 1030
  // The link the automatic opening restores.
  int linkKind = config::kDefaultLinkKind;  // "LINK": 0 serial (1054), 1 UDP (1055)
  std::string portName;                     // "PORTNAME": text of port box 1016
  int udpPort = config::kDefaultUdpPort;    // "UDPPORT": number in edit 1056
  // The window's place and size; a width or height of 0 or less: none saved
  // (the window keeps its first size), and nothing is written.
  int windowX = 0;       // "WINDOWX"
  int windowY = 0;       // "WINDOWY"
  int windowWidth = 0;   // "WINDOWWIDTH"
  int windowHeight = 0;  // "WINDOWHEIGHT"
  // The graph's X labels ("时间坐标"), as stored; 0 (sample numbers) when
  // missing. The window decides what a value out of its box means.
  int xAxis = 0;  // "XAXIS"
  // The graph's share of the height it shares with the readings list, per
  // mille; 0 or less: none saved (the window's default), and nothing written.
  int graphShare = 0;  // "GRAPHSHARE"
};

// What the close-time save achieved.
struct DialogSettingsSaved {
  // The file was replaced and holds every value that was not refused. False:
  // the file is unchanged (read-only, missing folder, full disk ...).
  bool fileWritten = false;
  // Keys of text values left out because they held a line break (the file
  // keeps what it had under them), in the order of the save.
  std::vector<std::string_view> refusedKeys;

  bool Complete() const { return fileWritten && refusedKeys.empty(); }
};

// Every key of "parameter" with its default, read in one pass. "COM" is not
// read (comPortIndex stays -1). A stored "modbustcpport" of 0 (or text that
// is no number) gives 1502. "LINK", "PORTNAME" and "UDPPORT" default to the
// link the dialog starts with (serial, no saved port name, 7070). Check
// states, selection indexes and the link come back as stored (5, 7, -1, a
// "LINK" of 5, a "UDPPORT" of 0 ...); the window decides what a control does
// with them. A missing or unreadable file gives every default.
DialogSettings LoadDialogSettings(const std::string& path);

// The close-time save: "COM", "BAUT", "PROP", "RATE", "ModbusIP", "MinWL",
// "MaxWL", "DRAWPV", "RANGEADJUST", "SINGLESENSOR", "AUTORANGE",
// "MODBUSTCP", "IDC_MOD_IMP_FIRST", "modbustcpport", then the link to reopen,
// "LINK", "PORTNAME", "UDPPORT", then the window's "WINDOWX", "WINDOWY",
// "WINDOWWIDTH", "WINDOWHEIGHT" when it has a size, then "XAXIS" when it is
// not 0 or the file holds it already, then "GRAPHSHARE" when it is above 0,
// in this order, in one
// atomic update of the file (the same file as single writes would leave). "AUTOSTART" is
// not part of it: the window writes it with WriteConfigInt on every click of
// its box. A "ModbusIP" or "PORTNAME" holding a line break cannot be stored:
// it is left out and named in refusedKeys, and every other key is written.
DialogSettingsSaved SaveDialogSettings(const std::string& path, const DialogSettings& settings);

}  // namespace fbg
