#pragma once
// Command line of fbg-web, the browser view of every station on the broker:
// the broker options fbg-record has too, the topic root, where to listen,
// when to forget a station, and the optional password file and TLS files.
// Parsing never exits; the caller maps the result to an exit code.

#include <cstdint>
#include <string>

#include "core/result.h"
#include "publish/broker_options.h"

namespace fbg::webapp {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBadArguments = 2;

inline constexpr const char* kDefaultRoot = "fbg";
inline constexpr const char* kDefaultListenAddress = "127.0.0.1";
inline constexpr uint16_t kDefaultListenPort = 8080;

struct WebOptions {
  BrokerOptions broker;
  std::string root = kDefaultRoot;                    // --root
  std::string listenAddress = kDefaultListenAddress;  // --listen ADDR:PORT
  uint16_t listenPort = kDefaultListenPort;
  int64_t forgetMs = 24LL * 3600 * 1000;  // --forget DURATION
  std::string authFile;                   // --auth-file F
  std::string certFile;                   // --cert F
  std::string keyFile;                    // --key F
  std::string pageDir;                    // --page-dir D; empty: installed or build tree
  std::string hashUser;                   // --hash-password USER
};

enum class ParseStatus { Run, HashPassword, Help, Version };

Result<ParseStatus> ParseWebOptions(int argc, const char* const* argv, WebOptions& out);

std::string HelpText();

}  // namespace fbg::webapp
