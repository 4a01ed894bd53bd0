// fbg-sim: the station's stand-in device. See --help.

#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "tools/fbg_sim/sim_options.h"
#include "tools/fbg_sim/simulator.h"

int main(int argc, char** argv) {
  using namespace fbg::sim;
  SimOptions options;
  std::string error;
  switch (ParseOptions(argc, argv, options, error)) {
    case ParseStatus::kHelp:
      std::fputs(HelpText().c_str(), stdout);
      return 0;
    case ParseStatus::kVersion:
      std::fputs(fbg::cli::VersionText("fbg-sim").c_str(), stdout);
      return 0;
    case ParseStatus::kError:
      std::fprintf(stderr, "fbg-sim: %s\nTry 'fbg-sim --help'.\n", error.c_str());
      return kExitBadArguments;
    case ParseStatus::kRun:
      break;
  }
  return RunSimulator(options);
}
