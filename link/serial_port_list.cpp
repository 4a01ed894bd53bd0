/*
 * Asks libserialport for the system's serial ports and copies their names out before freeing its
 * list. The other function builds fixed ttyS and ttyUSB paths for when that list is empty.
 */
#include "link/serial_port_list.h"

#include <libserialport.h>

namespace fbg {
namespace {

constexpr int kFallbackPortsPerKind = 32;
constexpr const char* kFallbackPrefixes[] = {"/dev/ttyS", "/dev/ttyUSB"};

}  // namespace

bool ListSerialPorts(std::vector<std::string>& names) {
  names.clear();
  sp_port** ports = nullptr;
  if (sp_list_ports(&ports) != SP_OK || ports == nullptr) return false;
  for (sp_port** p = ports; *p != nullptr; ++p) {
    if (const char* name = sp_get_port_name(*p)) names.emplace_back(name);
  }
  // The names are already copied into std::string, so freeing the list here leaves them valid.
  sp_free_port_list(ports);
  return !names.empty();
}

std::vector<std::string> FallbackSerialPorts() {
  std::vector<std::string> names;
  for (const char* prefix : kFallbackPrefixes) {
    for (int i = 0; i < kFallbackPortsPerKind; ++i) names.push_back(prefix + std::to_string(i));
  }
  return names;
}

}  // namespace fbg
