/*
 * Computes the ModbusTCP group's next state from a click and lists the IPv4 addresses offered in
 * its address box; nothing here opens a socket or keeps state between calls.
 */
#include "link/modbus_group.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace fbg {
namespace {

constexpr const char* kLoopbackAddress = "127.0.0.1";

// Only spaces and tabs are skipped; empty or unparsable text gives 0, "502.7" gives 502, "-1.5"
// gives -1, and values beyond the int32 range are clamped to its ends.
int32_t TruncatedNumber(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return 0;
  text.remove_prefix(first);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || !std::isfinite(value)) return 0;
  value = std::trunc(value);
  return static_cast<int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

}  // namespace

ModbusGroupState ToggleModbusGroup(const ModbusGroupState& previous, bool checked,
                                   std::string_view portText, bool importantFirst,
                                   std::string_view addressText) {
  // Starting from a copy keeps the last port, flag and address when the box is cleared; only a
  // tick rereads them.
  ModbusGroupState next = previous;
  next.enabled = checked;
  next.fieldsEnabled = !checked;
  if (checked) {
    next.port = TruncatedNumber(portText);
    next.importantFirst = importantFirst;
    next.address = std::string(addressText);
  }
  return next;
}

std::vector<std::string> ModbusAddressChoices() {
  std::vector<std::string> choices{kLoopbackAddress};
  ifaddrs* list = nullptr;
  // If the system cannot list interfaces, the loopback address is the only choice.
  if (getifaddrs(&list) != 0) return choices;
  std::set<std::string> interfacesDone;
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_UP) == 0 || i->ifa_name == nullptr) continue;
    if (!interfacesDone.insert(i->ifa_name).second) continue;  // first address only
    const auto* address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    if (address->sin_addr.s_addr == htonl(INADDR_ANY)) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) continue;
    // The loopback interface would repeat the first item.
    if (std::find(choices.begin(), choices.end(), text) == choices.end())
      choices.emplace_back(text);
  }
  freeifaddrs(list);
  return choices;
}

}  // namespace fbg
