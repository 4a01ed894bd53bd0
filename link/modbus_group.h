#pragma once
// The hidden "ModbusTCP" group: its check box only locks its two fields; no
// Modbus service exists, nothing is served. Window thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fbg {

struct ModbusGroupState {
  bool enabled = false;         // 1031 "启用" ticked
  int32_t port = 0;             // edit 1009 read when switched on (truncated number)
  bool importantFirst = false;  // 1032 "重要数据优先" when switched on
  std::string address;          // text of combo 1033 when switched on
  // Enabled state the window gives 1032 and 1009.
  bool fieldsEnabled = true;
};

// Click on 1031 (or start-up with MODBUSTCP non-zero): checked reads the
// fields and locks 1032/1009; cleared unlocks them and keeps the last values.
ModbusGroupState ToggleModbusGroup(const ModbusGroupState& previous, bool checked,
                                   std::string_view portText, bool importantFirst,
                                   std::string_view addressText);

// Items of combo 1033: "127.0.0.1" first, then the IPv4 address of every
// interface that is up, except 0.0.0.0, in the order the system lists them
// (first address per interface). The saved "ModbusIP" is not an item: the
// window sets it as the edit text.
std::vector<std::string> ModbusAddressChoices();

}  // namespace fbg
