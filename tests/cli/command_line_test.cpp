// The shared command-line helper: the GNU forms every program accepts, the
// errors every program words alike, and the caller's argv left as it was.

#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbg_version.h"

namespace fbg::cli {
namespace {

enum { kRate, kOut, kQuiet, kSecretFile };
constexpr OptionDef kSpecs[] = {{"rate", true, kRate},
                                {"out", true, kOut},
                                {"quiet", false, kQuiet},
                                {"secret-file", true, kSecretFile, "put the secret in a file"}};

// Error: the parse failed, and error says why.
enum class Seen { Run, Help, Version, Error };

struct Outcome {
  Seen status;
  std::string seen;  // "id=value;" per handled option
  std::string error;
};

Outcome Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "prog");
  Outcome o;
  const auto handler = [&o](int id, std::string_view value) -> Status {
    if (id == kRate && value == "bad") return Fail("--rate: bad value");
    o.seen += std::to_string(id) + "=" + std::string(value) + ";";
    return Done();
  };
  const Result<CliStatus> parsed =
      ParseCommandLine(static_cast<int>(args.size()), args.data(), kSpecs, handler);
  if (!parsed) {
    o.status = Seen::Error;
    o.error = parsed.Reason();
  } else {
    o.status = *parsed == CliStatus::Run    ? Seen::Run
               : *parsed == CliStatus::Help ? Seen::Help
                                            : Seen::Version;
  }
  return o;
}

TEST(CommandLine, AcceptsTheGnuForms) {
  const struct {
    std::vector<const char*> args;
    std::string seen;
  } rows[] = {
      {{}, ""},
      {{"--rate", "5", "--out=a.csv", "--quiet"}, "0=5;1=a.csv;2=;"},
      {{"--rate", "-3"}, "0=-3;"},                   // a value may start with '-'
      {{"--out="}, "1=;"},                           // an empty value reaches the handler to judge
      {{"--quiet", "--"}, "2=;"},                    // "--" alone ends the options
      {{"--rate", "1", "--rate", "2"}, "0=1;0=2;"},  // in order, the later one last
  };
  for (const auto& r : rows) {
    const Outcome o = Parse(r.args);
    EXPECT_EQ(o.status, Seen::Run) << r.seen << ": " << o.error;
    EXPECT_EQ(o.seen, r.seen);
  }
}

TEST(CommandLine, RefusesWithOneWordingInEveryProgram) {
  const struct {
    std::vector<const char*> args;
    const char* error;
  } rows[] = {
      {{"--rate"}, "--rate: missing value"},
      {{"--quiet=1"}, "--quiet takes no value"},
      {{"--verbose"}, "unknown option '--verbose'"},
      {{"-x"}, "unknown option '-x'"},
      {{"file.csv"}, "unexpected argument 'file.csv'"},
      {{"--quiet", "--", "--rate", "1"}, "unexpected argument '--rate'"},
      {{"--rate", "bad"}, "--rate: bad value"},
      // Options are written in full; the option's own hint where it has one.
      {{"--ra", "7"}, "unknown option '--ra' (options are not abbreviated: --rate?)"},
      {{"--out=a", "--q"}, "unknown option '--q' (options are not abbreviated: --quiet?)"},
      {{"--hel"}, "unknown option '--hel' (options are not abbreviated; see --help)"},
      {{"--vers"}, "unknown option '--vers' (options are not abbreviated; see --help)"},
      {{"--secret", "Hunter2secret"}, "--secret: put the secret in a file"},
      {{"--secret=Hunter2secret"}, "--secret: put the secret in a file"},
      {{"--secret-fil", "Hunter2secret"}, "--secret-fil: put the secret in a file"},
      // An unknown option's value is not repeated.
      {{"--token=Hunter2secret"}, "unknown option '--token' (see --help)"},
  };
  for (const auto& r : rows) {
    const Outcome o = Parse(r.args);
    EXPECT_EQ(o.status, Seen::Error) << r.error;
    EXPECT_NE(o.error.find(r.error), std::string::npos) << o.error;
    EXPECT_EQ(o.error.find("Hunter2"), std::string::npos) << o.error;
    EXPECT_EQ(o.seen.find("Hunter2"), std::string::npos) << o.seen;
  }
}

TEST(CommandLine, HelpAndVersionAndArgvUntouched) {
  EXPECT_EQ(Parse({"--rate", "1", "--help", "--nonsense"}).status, Seen::Help);
  EXPECT_EQ(Parse({"-h"}).status, Seen::Help);
  EXPECT_EQ(Parse({"--version"}).status, Seen::Version);
  EXPECT_EQ(Parse({"-V"}).status, Seen::Version);
  // An error before --help wins: the user sees what was wrong.
  EXPECT_EQ(Parse({"--nonsense", "--help"}).status, Seen::Error);
  EXPECT_EQ(VersionText("fbg-x"), "fbg-x " FBG_VERSION "\n");

  std::vector<const char*> args = {"prog", "word", "--rate", "1"};
  const std::vector<const char*> before = args;
  const Result<CliStatus> parsed =
      ParseCommandLine(static_cast<int>(args.size()), args.data(), kSpecs,
                       [](int, std::string_view) { return Done(); });
  EXPECT_FALSE(parsed);
  EXPECT_EQ(args, before);
  // A second parse in the same process starts afresh (getopt's state is global).
  EXPECT_EQ(Parse({"--rate", "2"}).seen, "0=2;");
}

// A program that hands what is not its own to a toolkit: our options (with
// their values) on one side, the rest in order on the other.
TEST(CommandLine, SplitsOwnArgumentsFromTheToolkits) {
  const struct {
    std::vector<const char*> args;
    std::vector<std::string> ours;
    std::vector<std::string> others;
  } rows[] = {
      {{"--rate", "5", "-platform", "offscreen"}, {"--rate", "5"}, {"-platform", "offscreen"}},
      {{"-style=fusion", "--out=a.csv", "--quiet"}, {"--out=a.csv", "--quiet"}, {"-style=fusion"}},
      // The value of an option of ours is ours, whatever it looks like.
      {{"--rate", "-platform"}, {"--rate", "-platform"}, {}},
      {{"--help", "-h", "-V", "--version"}, {"--help", "-h", "-V", "--version"}, {}},
      // Unknown or abbreviated: the toolkit's to take or leave.
      {{"--ra", "7", "--verbose"}, {}, {"--ra", "7", "--verbose"}},
      // "--" ends ours: what follows is not read as our options.
      {{"--quiet", "--", "--rate", "1"}, {"--quiet"}, {"--", "--rate", "1"}},
      {{"--rate"}, {"--rate"}, {}},  // left for the parser to call a missing value
  };
  for (const auto& r : rows) {
    std::vector<const char*> args = r.args;
    args.insert(args.begin(), "prog");
    const ArgumentSplit split =
        SplitOwnArguments(static_cast<int>(args.size()), args.data(), kSpecs);
    std::vector<std::string> ours(split.ours.begin(), split.ours.end());
    std::vector<std::string> others(split.others.begin(), split.others.end());
    std::vector<std::string> wantOurs = r.ours, wantOthers = r.others;
    wantOurs.insert(wantOurs.begin(), "prog");
    wantOthers.insert(wantOthers.begin(), "prog");
    EXPECT_EQ(ours, wantOurs);
    EXPECT_EQ(others, wantOthers);
  }
}

}  // namespace
}  // namespace fbg::cli
