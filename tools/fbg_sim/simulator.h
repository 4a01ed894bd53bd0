#pragma once
// One run of the simulator: sets up the outputs the options name, sends
// frames until a bound is reached or a stop signal arrives, and prints the
// report ('name: value unit' lines).

#include "tools/fbg_sim/sim_options.h"

namespace fbg::sim {

// Returns the process exit code: 0, kExitRuntimeError (socket, terminal, a
// write failing), or kExitBadArguments when a host name does not resolve or a
// named file cannot be opened.
int RunSimulator(const SimOptions& o);

}  // namespace fbg::sim
