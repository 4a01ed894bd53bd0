/*
 * Finds a protocol row by its exact name and lists all names for messages.
 */
#include "core/protocol.h"

namespace fbg {

Result<const ProtocolLayout*> ProtocolByName(std::string_view name) {
  for (const ProtocolLayout& p : kProtocols) {
    if (p.name == name) return &p;
  }
  return Fail("the protocol '" + std::string(name) + "' is none of " + ProtocolNameList());
}

std::string ProtocolNameList() {
  std::string list;
  for (int32_t i = 0; i < kProtocolCount; ++i) {
    // Names are joined with ", " except " or " before the last one, giving "v1.0, v1.1 or v2.0".
    if (i > 0) list += i + 1 < kProtocolCount ? ", " : " or ";
    list += kProtocols[i].name;
  }
  return list;
}

}  // namespace fbg
