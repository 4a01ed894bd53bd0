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

Result<CliStatus> ParseCommandLine(int argc, const char* const* argv,
                                   std::span<const OptionDef> options,
                                   const OptionHandler& handler) {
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
  const char* shortOptions = "-:hV";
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
      return Fail("unknown option '" + std::string(arg.substr(0, arg.find('='))) +
                  "' (options are not abbreviated; see --help)");
    }
    switch (code) {
      case 'h':
      case kHelpId:
        return CliStatus::Help;
      case 'V':
      case kVersionId:
        return CliStatus::Version;
      case 1:
        return Fail("unexpected argument '" + std::string(optarg) + "' (see --help)");
      case ':':
        return Fail(std::string(arg.substr(0, arg.find('='))) + ": missing value");
      case '?': {
        // The name only: "--opt=VALUE" may carry a secret.
        const std::string_view name = arg.substr(0, arg.find('='));
        for (const option& o : longOptions) {
          if (o.name && o.has_arg == no_argument && name.size() > 2 && name.substr(2) == o.name &&
              arg.find('=') != std::string_view::npos) {
            return Fail(std::string(name) + " takes no value");
          }
        }
        return Fail("unknown option '" + std::string(name) + "' (see --help)");
      }
      default: {
        const auto& def = options[static_cast<size_t>(code - kFirstCallerCode)];
        const std::string_view name = arg.substr(0, arg.find('='));
        if (!name.starts_with("--") || name.substr(2) != def.name) {
          return Fail(def.abbreviationHint != nullptr
                          ? std::string(name) + ": " + def.abbreviationHint
                          : "unknown option '" + std::string(name) +
                                "' (options are not abbreviated: --" + def.name + "?)");
        }
        if (Status taken = handler(def.id, def.takesValue && optarg ? optarg : ""); !taken) {
          return taken.GetProblem();
        }
      }
    }
  }
  // After "--" getopt stops; whatever follows is still not ours to take.
  if (optind < argc) {
    return Fail("unexpected argument '" + std::string(argv[optind]) + "' (see --help)");
  }
  return CliStatus::Run;
}

ArgumentSplit SplitOwnArguments(int argc, const char* const* argv,
                                std::span<const OptionDef> options) {
  ArgumentSplit split;
  if (argc > 0) {
    split.ours.push_back(argv[0]);
    split.others.push_back(argv[0]);
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      for (; i < argc; ++i) split.others.push_back(argv[i]);
      break;
    }
    if (arg == "-h" || arg == "-V" || arg == "--help" || arg == "--version") {
      split.ours.push_back(argv[i]);
      continue;
    }
    const OptionDef* own = nullptr;
    if (arg.starts_with("--")) {
      const std::string_view name = arg.substr(2, arg.find('=') - 2);
      for (const OptionDef& def : options) {
        if (name == def.name) own = &def;
      }
    }
    if (own == nullptr) {
      split.others.push_back(argv[i]);
      continue;
    }
    split.ours.push_back(argv[i]);
    // "--opt value": the value travels with its option, whatever it looks like.
    if (own->takesValue && arg.find('=') == std::string_view::npos && i + 1 < argc) {
      split.ours.push_back(argv[++i]);
    }
  }
  return split;
}

std::string VersionText(std::string_view program) {
  return std::string(program) + " " + FBG_VERSION + "\n";
}

}  // namespace fbg::cli
