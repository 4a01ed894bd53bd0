#pragma once
// The two mode-switch commands the station can send over the serial port.

#include <string_view>

namespace fbg {

enum class DeviceCommand {
  WavelengthMode,  // button 1052 "波长模式": "*chw!;"
  SpectrumMode,    // button 1062 "光谱模式": "*chs!;"
};

inline constexpr std::string_view kWavelengthModeCommand = "*chw!;";
inline constexpr std::string_view kSpectrumModeCommand = "*chs!;";

// Graph range the window applies at once after the spectrum command was sent.
inline constexpr float kSpectrumGraphYMin = 0.0f;
inline constexpr float kSpectrumGraphYMax = 5000.0f;

constexpr std::string_view CommandBytes(DeviceCommand c) {
  return c == DeviceCommand::SpectrumMode ? kSpectrumModeCommand : kWavelengthModeCommand;
}

struct DeviceCommandResult {
  // The port was open and the command was handed to it (a failed write is not
  // reported, as for the device's own software).
  bool sentToPort = false;
  // The window sets GraphYMin/GraphYMax to kSpectrumGraphYMin/kSpectrumGraphYMax.
  bool setSpectrumGraphRange = false;
};

}  // namespace fbg
