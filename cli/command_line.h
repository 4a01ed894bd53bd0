#pragma once
// The one command-line parser of our programs, over glibc's getopt_long: GNU
// conventions for free ("--opt value", "--opt=value", "--" ending the
// options), the same wording of errors in every program, and --help/-h and
// --version/-V handled here.
//
// Options are written in full: getopt_long's abbreviations are refused. An
// abbreviation changes its meaning when an option is added, and one that
// lands on an option taking a file name takes whatever follows -- a password
// typed after "--mqtt-password" became the name of a password file. No error
// repeats the value of an option it did not recognise.
//
// Parsing never exits and never prints; the caller maps the result to an exit
// status (2 for bad arguments). The caller's argv is left untouched (getopt
// permutes a copy). Not reentrant: getopt keeps global state, so parse from
// one thread at a time (programs parse once, in main).

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace fbg::cli {

struct OptionDef {
  const char* name;  // without the leading "--"
  bool takesValue;
  int id;  // handed to the handler; any value the caller likes
  // Said instead of the usual error when this option is given abbreviated
  // (e.g. why a shorter name does not exist); nullptr: the usual error.
  const char* abbreviationHint = nullptr;
};

enum class CliStatus { Run, Help, Version };

// Called once per option in command-line order; value is empty for options
// without one. Fails (one line, naming the option) to refuse the value.
using OptionHandler = std::function<Status(int id, std::string_view value)>;

// Parses argv[1..argc-1]. --help (or -h) and --version (or -V) win over
// everything after them only once parsing reaches them; an error found before
// wins. Arguments that are not options are refused: none of our programs
// takes any. Fails with the one line to print.
Result<CliStatus> ParseCommandLine(int argc, const char* const* argv,
                                   std::span<const OptionDef> options,
                                   const OptionHandler& handler);

// For a program that hands the rest of its command line to a toolkit (the
// window's Qt options: "-platform NAME", "-style S", ...): the arguments that
// are ours go to `ours` (argv[0] first), ready for ParseCommandLine; all
// others, in their order, to `others` (argv[0] first). Ours are our long
// options written in full ("--opt", "--opt=value", and the next argument as
// the value of "--opt" when it takes one), --help, --version, -h and -V.
// "--" and everything after it are left to the toolkit. The pointers are
// argv's.
struct ArgumentSplit {
  std::vector<const char*> ours;
  std::vector<const char*> others;
};
ArgumentSplit SplitOwnArguments(int argc, const char* const* argv,
                                std::span<const OptionDef> options);

// "PROGRAM VERSION\n": the project's one version, for --version.
std::string VersionText(std::string_view program);

}  // namespace fbg::cli
