#pragma once
// The station end to end, as an operator uses it, against the simulator.

namespace fbg::e2e {

struct ScenarioOptions {
  bool keepFolder = false;  // leave the working folder even after a pass
};

// Runs the whole scenario and checks its files; prints what it did and
// found. Returns the exit code: 0 when everything held, 1 otherwise.
int RunStationScenario(const ScenarioOptions& options);

}  // namespace fbg::e2e
