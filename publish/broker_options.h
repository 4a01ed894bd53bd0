#pragma once
// The broker options every program that talks to the broker takes, with one
// meaning and one wording of their errors: --mqtt URL, --mqtt-user U,
// --mqtt-password-file F (or the environment variable FBG_MQTT_PASSWORD),
// --mqtt-cafile F, --mqtt-cert F and --mqtt-key F. fbg-record publishes with
// them, fbg-web subscribes with them.
//
// A password is never taken from the command line; no error repeats a value
// that might be one (an address, a file name typed in the wrong place).
// Pure functions except ResolveBrokerOptions, which reads the password file
// and the environment; any thread.

#include <span>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "core/result.h"
#include "publish/broker_url.h"

namespace fbg {

inline constexpr const char* kMqttPasswordVariable = "FBG_MQTT_PASSWORD";

// As given on the command line, checked but not yet read.
struct BrokerOptions {
  std::string url;  // --mqtt; empty: not given
  std::string user;
  std::string passwordFile;
  std::string caFile;
  std::string certFile;
  std::string keyFile;
};

// What a client connects with. The password is never logged.
struct BrokerConnection {
  BrokerUrl broker;
  std::string user;
  std::string password;
  std::string caFile;  // mqtts: the CA to check the broker with (empty: the system's)
  std::string certFile;
  std::string keyFile;
};

// The option ids of the definitions below; a program's own ids stay below
// kFirstBrokerOptionId.
enum BrokerOptionId : int {
  kFirstBrokerOptionId = 1000,
  kBrokerUrlOption = kFirstBrokerOptionId,
  kBrokerUserOption,
  kBrokerPasswordFileOption,
  kBrokerCaFileOption,
  kBrokerCertOption,
  kBrokerKeyOption,
  kLastBrokerOptionId = kBrokerKeyOption,
};

// The definitions to add to a program's own for cli::ParseCommandLine.
std::span<const cli::OptionDef> BrokerOptionDefs();

constexpr bool IsBrokerOption(int id) {
  return id >= kFirstBrokerOptionId && id <= kLastBrokerOptionId;
}

// Takes the value of one broker option into out; fails with the one line
// that says what is wrong ("--mqtt-user: the user name is empty").
Status ParseBrokerOption(int id, std::string_view value, BrokerOptions& out);

// The checks across options once all are read: a password file needs a
// user, a certificate needs its key.
Status CheckBrokerOptions(const BrokerOptions& options);

// The address parsed, the password read from the file (or the environment
// variable when a user is given without a file).
Result<BrokerConnection> ResolveBrokerOptions(const BrokerOptions& options);

}  // namespace fbg
