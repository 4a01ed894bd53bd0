#pragma once
// The broker address of the publisher: "mqtt://HOST[:PORT]" or
// "mqtts://HOST[:PORT]" (TLS); HOST may be a name, an IPv4 address or an
// IPv6 address in brackets. Pure function; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace fbg {

inline constexpr uint16_t kMqttPort = 1883;
inline constexpr uint16_t kMqttsPort = 8883;

struct BrokerUrl {
  bool tls = false;
  std::string host;
  uint16_t port = kMqttPort;
};

// Fails for anything else (no scheme, empty host, bad port, a path or user
// part, a control character); the reason never repeats the address, which
// may hold a password typed in the wrong place.
Result<BrokerUrl> ParseBrokerUrl(std::string_view text);

}  // namespace fbg
