#include "publish/broker_url.h"

#include <charconv>

namespace fbg {

Result<BrokerUrl> ParseBrokerUrl(std::string_view text) {
  BrokerUrl url;
  std::string_view rest;
  if (text.starts_with("mqtt://")) {
    rest = text.substr(7);
  } else if (text.starts_with("mqtts://")) {
    rest = text.substr(8);
    url.tls = true;
    // Only mqtts sets the port here; mqtt keeps BrokerUrl's default unless a port is given.
    url.port = kMqttsPort;
  } else {
    return Fail("the broker address must start with mqtt:// or mqtts://");
  }
  // A line break in a host name would split every line that names it.
  for (const char c : rest) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return Fail("the broker address holds a control character (a line break or tab)");
    }
  }
  if (rest.ends_with('/')) rest.remove_suffix(1);
  if (rest.find_first_of("/@?# ") != std::string_view::npos) {
    return Fail("the broker address holds only a host and a port");
  }
  std::string_view port;
  if (rest.starts_with('[')) {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      return Fail("missing ']' after the IPv6 address");
    }
    // The brackets are stripped: "[::1]:8883" gives host "::1" and port text "8883".
    url.host = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        return Fail("':' expected after ']'");
      }
      port = rest.substr(1);
      if (port.empty()) {
        return Fail("empty port");
      }
    }
  } else {
    // Without a colon, find returns npos, substr takes the whole rest as the host, and the port
    // text stays empty.
    const size_t colon = rest.find(':');
    url.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
      port = rest.substr(colon + 1);
      if (port.empty() || port.find(':') != std::string_view::npos) {
        return Fail("bad port (an IPv6 address needs brackets)");
      }
    }
  }
  if (url.host.empty()) {
    return Fail("no host in the broker address");
  }
  if (!port.empty()) {
    unsigned value = 0;
    const auto r = std::from_chars(port.data(), port.data() + port.size(), value);
    // The port text must be only digits, with a value from 1 to 65535: "0", "70000" and "80x" all
    // fail.
    if (r.ec != std::errc() || r.ptr != port.data() + port.size() || value == 0 || value > 65535) {
      return Fail("bad port: " + std::string(port));
    }
    url.port = static_cast<uint16_t>(value);
  }
  return url;
}

}  // namespace fbg
