#include "cli/command_line.h"

#include <getopt.h>

#include <vector>

#include "fbg_version.h"

namespace fbg::cli {
namespace {

constexpr int kHelpId = 0x10000;  // above every caller id: ours, not theirs
constexpr int kVersionId = 0x10001;
constexpr int kFirstCallerCode = 0x20000;  // getopt codes of the caller's options start here

}  // namespace

CliStatus ParseCommandLine(int argc, const char* const* argv, std::span<const OptionDef> options,
                           const OptionHandler& handler, std::string& error) {
  std::vector<option> longOptions;
  longOptions.reserve(options.size() + 3);
  for (size_t i = 0; i < options.size(); ++i) {
    longOptions.push_back({options[i].name, options[i].takesValue ? required_argument : no_argument,
                           nullptr, kFirstCallerCode + static_cast<int>(i)});
  }
  longOptions.push_back({"help", no_argument, nullptr, kHelpId});
  longOptions.push_back({"version", no_argument, nullptr, kVersionId});
  longOptions.push_back({nullptr, 0, nullptr, 0});

  // getopt_long permutes the vector it is given; the caller's stays as it was.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);

  // ":" first: a missing value is told apart from an unknown option; "-": every
  // argument comes back in order, so a stray word is reported where it stands.
  const char* shortOptions = "-:h";
  opterr = 0;
  optind = 0;  // 0 makes glibc start over, also after an earlier parse
  for (;;) {
    const int before = optind == 0 ? 1 : optind;
    const int code = getopt_long(argc, args.data(), shortOptions, longOptions.data(), nullptr);
    if (code == -1) break;
    const std::string_view arg = before < argc ? args[static_cast<size_t>(before)] : "";
    const bool abbreviated =
        (code == kHelpId && arg != "--help") || (code == kVersionId && arg != "--version");
    if (abbreviated) {
      error = "unknown option '" + std::string(arg.substr(0, arg.find('='))) +
              "' (options are not abbreviated; see --help)";
      return CliStatus::Error;
    }
    switch (code) {
      case 'h':
      case kHelpId:
        return CliStatus::Help;
      case kVersionId:
        return CliStatus::Version;
      case 1:
        error = "unexpected argument '" + std::string(optarg) + "' (see --help)";
        return CliStatus::Error;
      case ':':
        error = std::string(arg.substr(0, arg.find('='))) + ": missing value";
        return CliStatus::Error;
      case '?': {
        // The name only: "--opt=VALUE" may carry a secret.
        const std::string_view name = arg.substr(0, arg.find('='));
        for (const option& o : longOptions) {
          if (o.name && o.has_arg == no_argument && name.size() > 2 && name.substr(2) == o.name &&
              arg.find('=') != std::string_view::npos) {
            error = std::string(name) + " takes no value";
            return CliStatus::Error;
          }
        }
        error = "unknown option '" + std::string(name) + "' (see --help)";
        return CliStatus::Error;
      }
      default: {
        const auto& def = options[static_cast<size_t>(code - kFirstCallerCode)];
        const std::string_view name = arg.substr(0, arg.find('='));
        if (!name.starts_with("--") || name.substr(2) != def.name) {
          error = def.abbreviationHint != nullptr
                      ? std::string(name) + ": " + def.abbreviationHint
                      : "unknown option '" + std::string(name) +
                            "' (options are not abbreviated: --" + def.name + "?)";
          return CliStatus::Error;
        }
        if (!handler(def.id, def.takesValue && optarg ? optarg : "", error)) {
          return CliStatus::Error;
        }
      }
    }
  }
  // After "--" getopt stops; whatever follows is still not ours to take.
  if (optind < argc) {
    error = "unexpected argument '" + std::string(argv[optind]) + "' (see --help)";
    return CliStatus::Error;
  }
  return CliStatus::Run;
}

std::string VersionText(std::string_view program) {
  return std::string(program) + " " + FBG_VERSION + "\n";
}

}  // namespace fbg::cli
