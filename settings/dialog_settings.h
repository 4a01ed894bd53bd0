#pragma once
// The main dialog's options in section "parameter", as a plain struct the
// window fills from (and applies to) its controls. Window thread only.

#include <string>

#include "settings/config_keys.h"

namespace fbg {

struct DialogSettings {
  int comPortIndex = config::kNoSelection;   // "COM": index of the chosen port, -1 none
  int baudIndex = config::kDefaultBaud;      // "BAUT": box 1058, -1 no selection
  int protocolIndex = config::kDefaultProtocol;  // "PROP": box 1042
  int rateIndex = config::kDefaultRate;      // "RATE": box 1024
  std::string modbusIp;                      // "ModbusIP": text of box 1033
  float graphYMin = config::kDefaultGraphMin;  // "MinWL": GraphYMin, pm
  float graphYMax = config::kDefaultGraphMax;  // "MaxWL": GraphYMax, pm
  int drawPhysicalValue = 0;                 // "DRAWPV": check 1026
  float rangeAdjust = config::kDefaultRangeAdjust;  // "RANGEADJUST": number of edit 1010
  int singleSensor = 0;                      // "SINGLESENSOR": check 1013
  int autoRange = 0;                         // "AUTORANGE": check 1023
  int modbusTcp = 0;                         // "MODBUSTCP": check 1031
  int importantFirst = config::kDefaultImportantFirst;  // "IDC_MOD_IMP_FIRST": check 1032
  int modbusTcpPort = config::kDefaultModbusTcpPort;    // "modbustcpport": edit 1009
  int autoStart = 0;                         // "AUTOSTART": check 1030
};

// Every key of "parameter" with its default, read in one pass. "COM" is not
// read (comPortIndex stays -1). A stored "modbustcpport" of 0 (or text that
// is no number) gives 1502. Check states and selection indexes come back as
// stored (5, 7, -1 ...); the window decides what a box does with them. A
// missing or unreadable file gives every default.
DialogSettings LoadDialogSettings(const std::string& path);

// The close-time save: "COM", "BAUT", "PROP", "RATE", "ModbusIP", "MinWL",
// "MaxWL", "DRAWPV", "RANGEADJUST", "SINGLESENSOR", "AUTORANGE",
// "MODBUSTCP", "IDC_MOD_IMP_FIRST", "modbustcpport", in this order, in one
// atomic update of the file (the same file as fourteen single writes would
// leave). "AUTOSTART" is not part of it: the window writes it with
// WriteConfigInt on every click of its box. Returns false when the file
// could not be written (then unchanged), or when "ModbusIP" held a line break
// and was left out (the other thirteen keys are then written).
bool SaveDialogSettings(const std::string& path, const DialogSettings& settings);

}  // namespace fbg
