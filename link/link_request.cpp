/*
 * Turns the link controls' texts into a UDP port number, a serial device path and an optional IPv4
 * sender filter; all three are pure functions.
 */
#include "link/link_request.h"

#include <arpa/inet.h>

#include <charconv>
#include <cmath>

namespace fbg {
namespace {

constexpr int32_t kHighestPort = 65535;
constexpr std::string_view kBlanks = " \t\r\n\v\f";
constexpr std::string_view kDeviceFolder = "/dev/";

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

// Leading blanks and one '+' are skipped, then from_chars reads as far as a number goes: "
// 7070.9x" gives 7070.9, truncated to 7070; "0.5" truncates to 0 and is refused, as are "-3",
// "70000" and "inf".
std::optional<int32_t> ParseUdpPort(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::nullopt;
  text.remove_prefix(first);
  // from_chars takes no '+', the C conversion does.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
  (void)end;  // the rest of the text is ignored, as a typed "7070abc" reads 7070
  const double truncated = std::trunc(value);
  if (truncated < 1.0 || truncated > kHighestPort) return std::nullopt;
  return static_cast<int32_t>(truncated);
}

std::string SerialPathFromText(std::string_view text) {
  const std::string_view name = Trim(text);
  if (name.empty()) return {};
  // Any '/' keeps the text as given, so "pts/3" stays relative, while "ttyUSB0" becomes
  // "/dev/ttyUSB0".
  if (name.find('/') != std::string_view::npos) return std::string(name);
  return std::string(kDeviceFolder) + std::string(name);
}

std::optional<uint32_t> ParseIpv4(std::string_view text) {
  const std::string address(Trim(text));
  if (address.empty()) return std::nullopt;
  in_addr parsed{};
  // inet_pton with AF_INET takes only four dotted decimal parts, so "192.168.1" gives nullopt;
  // s_addr is already in network order.
  if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return std::nullopt;
  return parsed.s_addr;
}

}  // namespace fbg
