/*
 * Turns argv into WebOptions. This program's option table is joined with the broker's, and
 * cli::ParseCommandLine calls the handle lambda for each option found. The lambda either hands a
 * broker option to ParseBrokerOption or checks and stores one of the others. After the whole
 * command line, the outcome is chosen in order: help, version, password hashing, then the checks a
 * run needs (a broker URL, valid broker options, --cert together with --key). HelpText gives the
 * usage printed for --help.
 */
#include "apps/web/web_options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "cli/command_line.h"
#include "cli/number_text.h"
#include "publish/publish_checks.h"

namespace fbg::webapp {
namespace {

enum Id { kRoot, kListen, kForget, kAuthFile, kCert, kKey, kPageDir, kHashPassword };

constexpr cli::OptionDef kOptions[] = {
    {"root", true, kRoot},        {"listen", true, kListen},
    {"forget", true, kForget},    {"auth-file", true, kAuthFile},
    {"cert", true, kCert},        {"key", true, kKey},
    {"page-dir", true, kPageDir}, {"hash-password", true, kHashPassword},
};

// 30s, 10m, 12h, 1d (a bare number is seconds).
std::optional<int64_t> ParseDurationMs(std::string_view text) {
  // A bare number or an 's' suffix keeps the factor of 1000. For example, "10m" becomes 10 ×
  // 60,000 = 600,000 ms, and "1d" becomes 86,400,000 ms.
  int64_t factor = 1000;
  if (!text.empty()) {
    switch (text.back()) {
      case 's':
        text.remove_suffix(1);
        break;
      case 'm':
        factor = 60'000;
        text.remove_suffix(1);
        break;
      case 'h':
        factor = 3'600'000;
        text.remove_suffix(1);
        break;
      case 'd':
        factor = 86'400'000;
        text.remove_suffix(1);
        break;
      default:
        break;
    }
  }
  const auto n = cli::ParseInteger(text);
  // Zero, negatives and any count whose product would overflow int64_t are refused; with 'd', the
  // largest count allowed is max / 86,400,000, about 1.07e11.
  if (!n || *n <= 0 || *n > std::numeric_limits<int64_t>::max() / factor) return std::nullopt;
  return *n * factor;
}

}  // namespace

Result<ParseStatus> ParseWebOptions(int argc, const char* const* argv, WebOptions& out) {
  // Reset first, so a WebOptions reused from an earlier parse keeps none of its old values.
  out = WebOptions{};
  const auto handle = [&](int id, std::string_view value) -> Status {
    // Broker options are handed on before the control-character test, so that test covers only
    // this table's options.
    if (IsBrokerOption(id)) return ParseBrokerOption(id, value, out.broker);
    if (HasControlCharacter(value)) {
      // The option's name is looked up by its id to put it in the message.
      const auto def = std::find_if(std::begin(kOptions), std::end(kOptions),
                                    [id](const cli::OptionDef& d) { return d.id == id; });
      return Fail("--" + std::string(def->name) +
                  ": the value holds a control character (a line break or tab)");
    }
    switch (id) {
      case kRoot:
        // Subscribed to as ROOT/+/status: no wildcards, no empty levels.
        if (const Status prefix = CheckTopicPrefix(value); !prefix) {
          return Fail("--root: " + prefix.Reason());
        }
        if (value.empty() || value.front() == '/' || value.back() == '/' ||
            value.find("//") != std::string_view::npos) {
          return Fail("--root: a topic prefix without '+', '#' or empty levels");
        }
        out.root = std::string(value);
        return Done();
      case kListen: {
        const size_t colon = value.rfind(':');
        const std::string_view portText =
            colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
        const auto port = cli::ParseInteger(portText);
        in_addr address{};
        const std::string host(value.substr(0, colon == std::string_view::npos ? 0 : colon));
        if (!port || *port < 1 || *port > 65535 ||
            inet_pton(AF_INET, host.c_str(), &address) != 1) {
          return Fail(
              "--listen: must be an IPv4 address and a port, e.g. 127.0.0.1:8080 or "
              "0.0.0.0:8080, not '" +
              std::string(value) + "'");
        }
        out.listenAddress = host;
        // The range check above makes this narrowing exact.
        out.listenPort = static_cast<uint16_t>(*port);
        return Done();
      }
      case kForget: {
        const auto ms = ParseDurationMs(value);
        if (!ms) {
          return Fail("--forget: must be a whole number of s, m, h or d (e.g. 1d), not '" +
                      std::string(value) + "'");
        }
        out.forgetMs = *ms;
        return Done();
      }
      case kAuthFile:
      case kCert:
      case kKey:
      case kPageDir:
        // An empty path is refused for all four options, with one message shared by them.
        if (value.empty()) return Fail("an option names an empty file or folder");
        (id == kAuthFile ? out.authFile
         : id == kCert   ? out.certFile
         : id == kKey    ? out.keyFile
                         : out.pageDir) = std::string(value);
        return Done();
      case kHashPassword:
        // Refuses a name that a colon would split in a USER:HASH line, and a value starting with
        // "--", which would be the next option taken as the user.
        if (value.empty() || value.find(':') != std::string_view::npos || value.starts_with("--")) {
          return Fail("--hash-password: give the user name (without ':')");
        }
        out.hashUser = std::string(value);
        return Done();
    }
    // Reached only for an id in the table that no case handles.
    return Fail("internal: unhandled option");
  };
  // The broker's definitions are appended, so both sets are parsed in one pass and their options
  // can come in any order.
  std::vector<cli::OptionDef> options(std::begin(kOptions), std::end(kOptions));
  const std::span<const cli::OptionDef> broker = BrokerOptionDefs();
  options.insert(options.end(), broker.begin(), broker.end());
  const Result<cli::CliStatus> parsed = cli::ParseCommandLine(argc, argv, options, handle);
  if (!parsed) return parsed.GetProblem();
  if (*parsed == cli::CliStatus::Help) return ParseStatus::Help;
  if (*parsed == cli::CliStatus::Version) return ParseStatus::Version;
  // Hashing returns before the broker checks, so --hash-password needs no --mqtt.
  if (!out.hashUser.empty()) return ParseStatus::HashPassword;
  if (out.broker.url.empty()) return Fail("--mqtt URL is required: the broker to watch");
  if (const Status broker = CheckBrokerOptions(out.broker); !broker) return broker.GetProblem();
  // Both or neither: the comparison is true when exactly one of the two files is given.
  if (out.certFile.empty() != out.keyFile.empty()) return Fail("--cert and --key go together");
  return ParseStatus::Run;
}

std::string HelpText() {
  // The exit statuses listed here are kExitOk, kExitFailure and kExitBadArguments, in that order.
  return R"(Usage: fbg-web --mqtt URL [OPTIONS]
       fbg-web --hash-password USER < password
Serves a live page of every station publishing to an MQTT broker: which
recorders are online, their sensors' readings and trends, their alarms and
the last events. Read-only: nothing on the page can change a station. The
broker stays the source: fbg-web keeps no state that matters, and several
can run side by side.

Broker (the same options as fbg-record's):
  --mqtt URL            mqtt://HOST[:PORT] (default port 1883) or mqtts://HOST[:PORT]
                        (TLS, default port 8883)
  --mqtt-user U         the user name; the password is the first line of
                        --mqtt-password-file F, or else the environment variable
                        FBG_MQTT_PASSWORD. It is never taken from the command line
                        and never reaches the browser.
  --mqtt-cafile F       the CA certificate the broker's certificate is checked with
                        (mqtts; default: the system's certificates)
  --mqtt-cert F, --mqtt-key F
                        a client certificate and its key (mqtts)
  --root ROOT           the topic levels before the station's name (default fbg):
                        subscribes to ROOT/+/status, ROOT/+/sensors, ROOT/+/readings,
                        ROOT/+/alarms and ROOT/+/alarm-state. fbg-record publishes
                        under fbg/<host name> by default, or its --mqtt-topic
                        ROOT/NAME: the station is the level after ROOT.
  --forget D            drop a station offline (or silent) for D: s, m, h or d
                        (default 1d)

Web:
  --listen ADDR:PORT    the IPv4 address and port to serve on (default
                        127.0.0.1:8080; 0.0.0.0:8080 for every interface)
  --auth-file F         HTTP Basic authentication: lines USER:HASH, the hash as
                        crypt(3) writes it (yescrypt "$y$...", SHA-512 "$6$...");
                        make one with fbg-web --hash-password USER, which reads the
                        password from standard input and prints the line
  --cert F, --key F     serve HTTPS with this certificate (PEM, chain first) and key
  --page-dir D          serve the page from D (default: the installed page, or the
                        source tree's web/page in a build tree)
  --help                this text (-h too)
  --version             the program's version

The page: /. Its JSON: /api/stations, /api/stations/NAME,
/api/stations/NAME/trend?ch=C&s=S. Live changes: the WebSocket /ws.
Exit status: 0 stopped by SIGINT or SIGTERM, 1 cannot serve (address in use,
a file unreadable), 2 bad arguments.
)";
}

}  // namespace fbg::webapp
