// Command-line checks: what is accepted, what is refused, and that the help
// text names every option.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/fbg_sim/sim_options.h"

namespace fbg::sim {
namespace {

// ParseStatus, and kError for a refusal (its reason in error).
enum class Parsed { kRun, kHelp, kVersion, kError };

// Maps ParseOptions' result onto Parsed, storing the refusal reason in error, so one helper serves
// both accepted and refused cases.
Parsed Parse(std::vector<std::string> args, SimOptions& o, std::string& error) {
  args.insert(args.begin(), "fbg-sim");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  const Result<ParseStatus> parsed = ParseOptions(static_cast<int>(argv.size()), argv.data(), o);
  if (!parsed) {
    error = parsed.Reason();
    return Parsed::kError;
  }
  // Any status other than kRun or kHelp is treated as kVersion.
  return *parsed == ParseStatus::kRun    ? Parsed::kRun
         : *parsed == ParseStatus::kHelp ? Parsed::kHelp
                                         : Parsed::kVersion;
}

struct BadCase {
  std::vector<std::string> args;
  std::string mentions;  // the message names the culprit
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.args); }

class BadArguments : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadArguments, AreRefusedWithAClearMessage) {
  SimOptions o;
  std::string error;
  EXPECT_EQ(Parse(GetParam().args, o, error), Parsed::kError);
  // Only a substring is checked: the message has to name the offending option or rule, not match
  // exactly.
  EXPECT_NE(error.find(GetParam().mentions), std::string::npos) << error;
}

// Refusals cover missing output, unknown options, channel limits of 1..32, more than 30 sensors, a
// sensor list longer than the channel count, bad ports and addresses, a serial with v2.0 or
// containing FF FF, malformed or out-of-range jumps, and options whose companion option is absent.
INSTANTIATE_TEST_SUITE_P(
    Table, BadArguments,
    ::testing::Values(
        BadCase{{}, "no output"}, BadCase{{"--udp", "9999", "--bogus"}, "--bogus"},
        BadCase{{"--udp", "9999", "--channels", "0"}, "--channels"},
        BadCase{{"--udp", "9999", "--channels", "33"}, "--channels"},
        BadCase{{"--udp", "9999", "--channels", "3x"}, "--channels"},
        BadCase{{"--udp", "9999", "--sensors", "31"}, "--sensors"},
        BadCase{{"--udp", "9999", "--channels", "3", "--sensors", "1,2"}, "--sensors"},
        BadCase{{"--udp", "0"}, "--udp"}, BadCase{{"--udp", "host:70000"}, "--udp"},
        BadCase{{"--udp", ":7070"}, "--udp"}, BadCase{{"--udp"}, "missing value"},
        BadCase{{"--udp", "9999", "--rate", "-1"}, "--rate"},
        BadCase{{"--udp", "9999", "--rate", "fast"}, "--rate"},
        BadCase{{"--udp", "9999", "--protocol", "v3"}, "--protocol"},
        BadCase{{"--udp", "9999", "--protocol", "v2.0", "--serial-number", "1"}, "v2.0"},
        BadCase{{"--udp", "9999", "--serial-number", "4294967295"}, "FF FF"},
        BadCase{{"--udp", "9999", "--serial-number", "-1"}, "--serial-number"},
        BadCase{{"--udp", "9999", "--jump", "1:2:3"}, "--jump"},
        BadCase{{"--udp", "9999", "--sensors", "2", "--jump", "1:3:0:100"}, "--jump"},
        BadCase{{"--udp", "9999", "--wavelengths", "1500000"}, "--wavelengths"},
        BadCase{{"--udp", "9999", "--sensors", "3", "--wavelengths", "1530000,1540000"},
                "--wavelengths"},
        BadCase{{"--udp", "9999", "--samples", "7000"}, "--samples"},
        BadCase{{"--udp", "9999", "--pack", "2", "--split", "100"}, "--pack"},
        BadCase{{"--out", "f", "--split", "100"}, "--udp"},
        BadCase{{"--udp", "9999", "--pty-link", "/tmp/x"}, "--pty"},
        BadCase{{"--udp", "9999", "--reopen-after", "1"}, "--pty"},
        BadCase{{"--udp", "9999", "--loop"}, "--replay"},
        BadCase{{"--out", "f", "--rate", "0"}, "--frames"},
        BadCase{{"--udp", "9999", "--mode", "both"}, "--mode"},
        BadCase{{"--udp", "9999", "--duration", "x"}, "--duration"},
        BadCase{{"--pty=1"}, "no value"}, BadCase{{"--udp", "::1:7070"}, "brackets"},
        BadCase{{"--udp", "[::1]7070"}, "[ADDRESS]:PORT"},
        BadCase{{"--udp", "9999", "stray"}, "unexpected argument 'stray'"}));

// Every version of the station's protocol table, by its name or by its
// number alone; any other text is refused with the table's names.
TEST(Options, ProtocolNamesAreThoseOfTheStationsTable) {
  // Each table entry must parse both by its full name and with its first character dropped, for
  // example "1.1", and the help must list the full name.
  for (const ProtocolLayout& p : kProtocols) {
    const std::string name(p.name);
    for (const std::string& form : {name, name.substr(1)}) {
      SimOptions o;
      std::string error;
      ASSERT_EQ(Parse({"--udp", "7070", "--protocol", form}, o, error), Parsed::kRun) << error;
      EXPECT_EQ(o.format.protocol, p.id) << form;
    }
    EXPECT_NE(HelpText().find(name), std::string::npos) << name;
  }
  for (const char* bad : {"v3", "", "v", "V1.1", "1.1.", "vv1.1"}) {
    SimOptions o;
    std::string error;
    EXPECT_EQ(Parse({"--udp", "7070", "--protocol", bad}, o, error), Parsed::kError) << bad;
    // Every refusal gives the identical message listing the valid names, including for the empty
    // string.
    EXPECT_EQ(error, std::string("--protocol: expected v1.0, v1.1 or v2.0, got '") + bad + "'");
  }
}

TEST(Options, DefaultsAndForms) {
  SimOptions o;
  std::string error;
  ASSERT_EQ(Parse({"--udp", "7070"}, o, error), Parsed::kRun) << error;
  EXPECT_EQ(o.udpHost, "127.0.0.1");
  EXPECT_EQ(o.udpPort, 7070);
  EXPECT_EQ(o.format.protocol, kProtocolV11);
  EXPECT_EQ(o.sensorsPerChannel, std::vector<int>(4, 5));

  // The --name=value forms are used here. A three-entry sensor list sets the channel count to 3,
  // and v1.0 accepts a serial number, unlike v2.0.
  ASSERT_EQ(Parse({"--udp=localhost:9000", "--sensors=3,0,30", "--rate=0", "--protocol", "v1.0",
                   "--serial-number", "305419896", "--jump", "3:30:100:-50.5"},
                  o, error),
            Parsed::kRun)
      << error;
  EXPECT_EQ(o.udpHost, "localhost");
  EXPECT_EQ(o.udpPort, 9000);
  EXPECT_EQ(o.channels, 3);
  EXPECT_EQ(o.sensorsPerChannel, (std::vector<int>{3, 0, 30}));
  EXPECT_EQ(o.rateHz, 0.0);
  EXPECT_EQ(o.format.serialNumber, 305419896u);
  ASSERT_EQ(o.jumps.size(), 1u);
  // Jump 3:30 on the command line becomes channel 2, sensor 29, counting from zero.
  EXPECT_EQ(o.jumps[0].channel, 2);  // 1-based on the command line
  EXPECT_EQ(o.jumps[0].sensor, 29);
  EXPECT_EQ(o.jumps[0].atFrame, 100u);
  EXPECT_EQ(o.jumps[0].deltaPm, -50.5);

  // --help wins even after valid arguments, and --version needs no output option.
  EXPECT_EQ(Parse({"--udp", "1", "--help"}, o, error), Parsed::kHelp);
  EXPECT_EQ(Parse({"--version"}, o, error), Parsed::kVersion);

  // Brackets around an IPv6 address are stripped from the stored host.
  ASSERT_EQ(Parse({"--udp", "[::1]:7070"}, o, error), Parsed::kRun) << error;
  EXPECT_EQ(o.udpHost, "::1");
  EXPECT_EQ(o.udpPort, 7070);
}

TEST(Options, HelpNamesEveryOption) {
  const std::string help = HelpText();
  for (std::string_view name : OptionNames()) {
    EXPECT_NE(help.find(std::string(name) + " "), std::string::npos) << name;
    // And the parser knows it.
    SimOptions o;
    std::string error;
    // Given alone, an option may still be refused (for example, for a missing value), but never as
    // unknown.
    Parse({std::string(name)}, o, error);
    EXPECT_EQ(error.find("unknown option"), std::string::npos) << name << ": " << error;
  }
  // A lower bound keeps a truncated OptionNames list from passing these checks vacuously.
  EXPECT_GE(OptionNames().size(), 30u);
}

}  // namespace
}  // namespace fbg::sim
