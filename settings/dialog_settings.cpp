/*
 * Maps DialogSettings to and from section "parameter" through one ConfigBatch per call. Loading
 * reads every field from a single in-memory copy of the file. Saving writes the fields in a fixed
 * order and commits once. The save reports through DialogSettingsSaved rather than a bool, since a
 * refused text and an unwritten file are separate outcomes.
 */
#include "settings/dialog_settings.h"

#include "settings/config_batch.h"

namespace fbg {

DialogSettings LoadDialogSettings(const std::string& path) {
  using namespace config;
  // The batch is const: this function only reads, so nothing can be committed.
  const ConfigBatch b(path);
  const std::string_view p = kParameterSection;
  DialogSettings s;
  s.baudIndex = b.ReadInt(p, kBaud, kDefaultBaud);
  s.protocolIndex = b.ReadInt(p, kProtocol, kDefaultProtocol);
  s.rateIndex = b.ReadInt(p, kRate, kDefaultRate);
  // The default is empty, so a missing or empty "ModbusIP" comes back empty.
  s.modbusIp = b.ReadString(p, kModbusIp, "");
  s.graphYMin = b.ReadFloat(p, kGraphMin, kDefaultGraphMin);
  s.graphYMax = b.ReadFloat(p, kGraphMax, kDefaultGraphMax);
  s.drawPhysicalValue = b.ReadInt(p, kDrawValue, 0);
  s.rangeAdjust = b.ReadFloat(p, kRangeAdjust, kDefaultRangeAdjust);
  s.singleSensor = b.ReadInt(p, kSingleSensor, 0);
  s.autoRange = b.ReadInt(p, kAutoRange, 0);
  s.modbusTcp = b.ReadInt(p, kModbusTcp, 0);
  s.importantFirst = b.ReadInt(p, kImportantFirst, kDefaultImportantFirst);
  s.modbusTcpPort = b.ReadInt(p, kModbusTcpPort, kDefaultModbusTcpPort);
  if (s.modbusTcpPort == 0) s.modbusTcpPort = kDefaultModbusTcpPort;
  s.autoStart = b.ReadInt(p, kAutoStart, 0);
  s.linkKind = b.ReadInt(p, kLinkKind, kDefaultLinkKind);
  s.portName = b.ReadString(p, kPortName, "");
  s.udpPort = b.ReadInt(p, kUdpPort, kDefaultUdpPort);
  s.windowX = b.ReadInt(p, kWindowX, 0);
  s.windowY = b.ReadInt(p, kWindowY, 0);
  s.windowWidth = b.ReadInt(p, kWindowWidth, 0);
  s.windowHeight = b.ReadInt(p, kWindowHeight, 0);
  s.xAxis = b.ReadInt(p, kXAxis, 0);
  s.graphShare = b.ReadInt(p, kGraphShare, 0);
  return s;
}

DialogSettingsSaved SaveDialogSettings(const std::string& path, const DialogSettings& s) {
  using namespace config;
  // One batch for the whole save: every write below lands in memory, and Commit does the single
  // replace.
  ConfigBatch b(path);
  const std::string_view p = kParameterSection;
  DialogSettingsSaved result;
  // Only free text can be refused (a line break in it); numbers always fit.
  const auto writeText = [&](std::string_view key, const std::string& text) {
    // key is always one of the config constants, so the string_view kept in refusedKeys stays
    // valid after the call returns.
    if (!b.WriteString(p, key, text)) result.refusedKeys.push_back(key);
  };
  // comPortIndex is written as it stands, -1 included, even though LoadDialogSettings never reads
  // "COM" back.
  b.WriteInt(p, kCom, s.comPortIndex);
  b.WriteInt(p, kBaud, s.baudIndex);
  b.WriteInt(p, kProtocol, s.protocolIndex);
  b.WriteInt(p, kRate, s.rateIndex);
  writeText(kModbusIp, s.modbusIp);
  b.WriteFloat(p, kGraphMin, s.graphYMin);
  b.WriteFloat(p, kGraphMax, s.graphYMax);
  b.WriteInt(p, kDrawValue, s.drawPhysicalValue);
  b.WriteFloat(p, kRangeAdjust, s.rangeAdjust);
  b.WriteInt(p, kSingleSensor, s.singleSensor);
  b.WriteInt(p, kAutoRange, s.autoRange);
  b.WriteInt(p, kModbusTcp, s.modbusTcp);
  b.WriteInt(p, kImportantFirst, s.importantFirst);
  b.WriteInt(p, kModbusTcpPort, s.modbusTcpPort);
  b.WriteInt(p, kLinkKind, s.linkKind);
  writeText(kPortName, s.portName);
  b.WriteInt(p, kUdpPort, s.udpPort);
  // Both sizes must be positive, else none of the four keys is written and the file keeps any
  // earlier place. For example, a size of 800 by 0 writes nothing.
  if (s.windowWidth > 0 && s.windowHeight > 0) {
    b.WriteInt(p, kWindowX, s.windowX);
    b.WriteInt(p, kWindowY, s.windowY);
    b.WriteInt(p, kWindowWidth, s.windowWidth);
    b.WriteInt(p, kWindowHeight, s.windowHeight);
  }
  // ReadString sees the file plus this batch's writes, and "XAXIS" is not written earlier in this
  // save. So a 0 is written only to overwrite an earlier stored choice (a stored 2 becomes 0),
  // while a file without the key stays without it.
  if (s.xAxis != 0 || !b.ReadString(p, kXAxis, "").empty()) b.WriteInt(p, kXAxis, s.xAxis);
  // A share of 0 or less leaves any stored "GRAPHSHARE" as it was.
  if (s.graphShare > 0) b.WriteInt(p, kGraphShare, s.graphShare);
  // Commit also answers false for a refused write; whether the file itself
  // was replaced shows in what is left to write.
  b.Commit();
  // Changed stays true only when the save failed, because Commit clears it after a successful
  // save. With nothing to write it is false, and the untouched file counts as written.
  result.fileWritten = !b.Changed();
  return result;
}

}  // namespace fbg
