#pragma once
// The broker address of the publisher: "mqtt://HOST[:PORT]" or
// "mqtts://HOST[:PORT]" (TLS); HOST may be a name, an IPv4 address or an
// IPv6 address in brackets. Pure function; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fbg {

inline constexpr uint16_t kMqttPort = 1883;
inline constexpr uint16_t kMqttsPort = 8883;

struct BrokerUrl {
  bool tls = false;
  std::string host;
  uint16_t port = kMqttPort;
};

// nullopt with *error set for anything else (no scheme, empty host, bad port,
// a path or user part, a control character).
std::optional<BrokerUrl> ParseBrokerUrl(std::string_view text, std::string* error);

}  // namespace fbg
