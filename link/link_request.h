#pragma once
// What the window reads from its link controls when "打开" is pressed, and the
// pure conversions of those texts. Window thread; no state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/tables.h"

namespace fbg {

inline constexpr uint32_t kBaudRates[] = {19200, 115200, 921600};  // combo 1058 items
inline constexpr uint32_t kDefaultBaudRate = 115200;
inline constexpr int32_t kDefaultUdpReceivePort = 7070;

// Message-box texts of ToggleLink (shown by the caller, OK button only).
inline constexpr std::string_view kChooseSerialPortText = "请选择串口号.";
inline constexpr std::string_view kEnterPortText = "请输入端口号.";

struct LinkRequest {
  int32_t linkKind = kLinkUdp;  // radio buttons 1054/1055: kLinkSerial or kLinkUdp
  // Serial: text of the port box 1016 (a device path such as "/dev/ttyUSB0";
  // a bare name such as "ttyUSB0" means /dev/ttyUSB0) and the index of that
  // text among the box's items, -1 when typed and not in the list.
  std::string portText;
  int32_t portIndex = -1;
  // UDP: text of the receive port edit 1056 and of the IP edit 1059.
  std::string udpPortText;
  std::string ipText;
  // Selected indexes of the protocol combo 1042 and the baud combo 1058; an
  // index outside 0..2 leaves the value in use unchanged.
  int32_t protocolIndex = -1;
  int32_t baudIndex = -1;
};

// The receive port typed into 1056: the text read as a decimal number (blanks
// skipped, "." as decimal point, conversion stops at the first character that
// cannot continue it) truncated to an integer. nullopt when that is not a
// usable port (no number, 0, negative, above 65535).
std::optional<int32_t> ParseUdpPort(std::string_view text);

// Device path for the text of the port box: trimmed; "" stays "" (no port);
// a name without '/' is taken under /dev/.
std::string SerialPathFromText(std::string_view text);

// IPv4 address (network byte order) when text (trimmed) is a dotted IPv4
// address, else nullopt.
std::optional<uint32_t> ParseIpv4(std::string_view text);

}  // namespace fbg
