// fbg-sim: the station's stand-in device. See --help.

#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "tools/fbg_sim/sim_options.h"
#include "tools/fbg_sim/simulator.h"

int main(int argc, char** argv) {
  using namespace fbg::sim;
  SimOptions options;
  // Bad arguments print one line on standard error and exit with kExitBadArguments; help and
  // version print to standard output and return 0 without running anything.
  const fbg::Result<ParseStatus> parsed = ParseOptions(argc, argv, options);
  if (!parsed) {
    std::fprintf(stderr, "fbg-sim: %s\nTry 'fbg-sim --help'.\n", parsed.Reason().c_str());
    return kExitBadArguments;
  }
  switch (*parsed) {
    case ParseStatus::kHelp:
      std::fputs(HelpText().c_str(), stdout);
      return 0;
    case ParseStatus::kVersion:
      std::fputs(fbg::cli::VersionText("fbg-sim").c_str(), stdout);
      return 0;
    case ParseStatus::kRun:
      break;
  }
  // Only kRun gets here, and the simulator's result becomes the exit code.
  return RunSimulator(options);
}
