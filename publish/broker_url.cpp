#include "publish/broker_url.h"

#include <charconv>

namespace fbg {

std::optional<BrokerUrl> ParseBrokerUrl(std::string_view text, std::string* error) {
  BrokerUrl url;
  std::string_view rest;
  if (text.starts_with("mqtt://")) {
    rest = text.substr(7);
  } else if (text.starts_with("mqtts://")) {
    rest = text.substr(8);
    url.tls = true;
    url.port = kMqttsPort;
  } else {
    *error = "the broker address must start with mqtt:// or mqtts://";
    return std::nullopt;
  }
  // A line break in a host name would split every line that names it.
  for (const char c : rest) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      *error = "the broker address holds a control character (a line break or tab)";
      return std::nullopt;
    }
  }
  if (rest.ends_with('/')) rest.remove_suffix(1);
  if (rest.find_first_of("/@?# ") != std::string_view::npos) {
    *error = "the broker address holds only a host and a port";
    return std::nullopt;
  }
  std::string_view port;
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      *error = "missing ']' after the IPv6 address";
      return std::nullopt;
    }
    url.host = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        *error = "':' expected after ']'";
        return std::nullopt;
      }
      port = rest.substr(1);
      if (port.empty()) {
        *error = "empty port";
        return std::nullopt;
      }
    }
  } else {
    const size_t colon = rest.find(':');
    url.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
      port = rest.substr(colon + 1);
      if (port.empty() || port.find(':') != std::string_view::npos) {
        *error = "bad port (an IPv6 address needs brackets)";
        return std::nullopt;
      }
    }
  }
  if (url.host.empty()) {
    *error = "no host in the broker address";
    return std::nullopt;
  }
  if (!port.empty()) {
    unsigned value = 0;
    const auto r = std::from_chars(port.data(), port.data() + port.size(), value);
    if (r.ec != std::errc() || r.ptr != port.data() + port.size() || value == 0 || value > 65535) {
      *error = "bad port: " + std::string(port);
      return std::nullopt;
    }
    url.port = static_cast<uint16_t>(value);
  }
  return url;
}

}  // namespace fbg
