/*
 * Renders IPv4 addresses kept as network-order words into dotted text for display.
 */
#include "link/link_state.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace fbg {

std::string Ipv4Text(uint32_t networkOrderAddress) {
  in_addr address{};
  address.s_addr = networkOrderAddress;
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &address, text, sizeof text) == nullptr) return {};
  return text;
}

std::string LinkState::LastSourceAddress() const {
  const uint32_t address = LastSourceIpv4.load(std::memory_order_relaxed);
  return address == 0 ? std::string() : Ipv4Text(address);
}

}  // namespace fbg
