/*
 * Defines the broker command-line options and turns their values into a BrokerConnection in three
 * steps. ParseBrokerOption checks and stores each value as it is read, CheckBrokerOptions checks
 * combinations once all are read, and ResolveBrokerOptions parses the address and reads the
 * password. Error texts name the option but never repeat its value.
 */
#include "publish/broker_options.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "publish/password_file.h"
#include "publish/publish_checks.h"

namespace fbg {
namespace {

constexpr cli::OptionDef kDefs[] = {
    {"mqtt", true, kBrokerUrlOption},
    {"mqtt-user", true, kBrokerUserOption},
    {"mqtt-password-file", true, kBrokerPasswordFileOption,
     "no such option: a password is never taken from the command line; put it on the first "
     "line of a file readable only by you and give --mqtt-password-file FILE (or set "
     "FBG_MQTT_PASSWORD)"},
    {"mqtt-cafile", true, kBrokerCaFileOption},
    {"mqtt-cert", true, kBrokerCertOption},
    {"mqtt-key", true, kBrokerKeyOption},
};

}  // namespace

std::span<const cli::OptionDef> BrokerOptionDefs() { return kDefs; }

Status ParseBrokerOption(int id, std::string_view value, BrokerOptions& out) {
  // A line break in a name would split the lines that show it; the value
  // is not repeated (it may be a password in the wrong place).
  if (id != kBrokerUrlOption && HasControlCharacter(value)) {
    // Finds the definition with this id so the message can name the option.
    const auto def = std::find_if(std::begin(kDefs), std::end(kDefs),
                                  [id](const cli::OptionDef& d) { return d.id == id; });
    return Fail("--" + std::string(def->name) +
                ": the value holds a control character (a line break or tab)");
  }
  switch (id) {
    case kBrokerUrlOption:
      // The address is not repeated: a mistyped one might hold a password.
      if (const Result<BrokerUrl> url = ParseBrokerUrl(value); !url) {
        return Fail("--mqtt: " + url.Reason());
      }
      out.url = std::string(value);
      return Done();
    case kBrokerUserOption:
      if (value.empty()) return Fail("--mqtt-user: the user name is empty");
      // "--mqtt-user --mqtt-password-file F" would take the option as the
      // name and F as a stray word.
      if (value.starts_with("--")) return Fail("--mqtt-user: the user name is missing");
      out.user = std::string(value);
      return Done();
    case kBrokerPasswordFileOption:
    case kBrokerCaFileOption:
    case kBrokerCertOption:
    case kBrokerKeyOption: {
      if (value.empty()) return Fail("an option names an empty file or folder");
      // The four file options share one empty check and differ only in which field they fill.
      std::string& target = id == kBrokerPasswordFileOption ? out.passwordFile
                            : id == kBrokerCaFileOption     ? out.caFile
                            : id == kBrokerCertOption       ? out.certFile
                                                            : out.keyFile;
      target = std::string(value);
      return Done();
    }
    default:
      return Fail("internal: not a broker option");
  }
}

Status CheckBrokerOptions(const BrokerOptions& o) {
  if (!o.passwordFile.empty() && o.user.empty()) {
    return Fail("--mqtt-password-file needs --mqtt-user");
  }
  // Comparing the two emptiness flags fails exactly when one of certificate and key is given
  // without the other.
  if (o.certFile.empty() != o.keyFile.empty()) {
    return Fail("--mqtt-cert and --mqtt-key go together");
  }
  return Done();
}

Result<BrokerConnection> ResolveBrokerOptions(const BrokerOptions& o) {
  const Result<BrokerUrl> url = ParseBrokerUrl(o.url);
  if (!url) return Fail("--mqtt: " + url.Reason());
  BrokerConnection c;
  // The URL text was checked while parsing, but it is parsed again here, so a failure still gives
  // the same "--mqtt:" message.
  c.broker = *url;
  c.user = o.user;
  if (!o.passwordFile.empty()) {
    Result<std::string> password = ReadPasswordFile(o.passwordFile);
    // The error from reading the password file is passed up unchanged.
    if (!password) return password.GetProblem();
    c.password = std::move(*password);
  } else if (const char* pw = std::getenv(kMqttPasswordVariable);
             pw != nullptr && !o.user.empty()) {
    c.password = pw;
  }
  c.caFile = o.caFile;
  c.certFile = o.certFile;
  c.keyFile = o.keyFile;
  return c;
}

}  // namespace fbg
