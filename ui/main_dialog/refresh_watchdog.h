#pragma once
// The two watchdogs of the refresh pass that notice missing data.
//
// Data watchdog: DataStale becomes 1 on the 21st consecutive pass without
// data and 0 on the first pass with data; the recorder takes samples only
// while it is 0. Idle watchdog (only while "收到数据才刷新" is clear): the
// 101st pass without data since the last data resets the tables once; the
// receive worker re-arms it when data arrives.
//
// Threads: the Step functions run on the GUI thread. DataStale is read by the
// recording sampler; IdleTicks/IdleReset are shared with the receive worker.

#include <atomic>
#include <cstdint>

#include "link/link_state.h"

namespace fbg::ui {

// Passes without data that are tolerated before the data count as stale.
inline constexpr int kStaleAfterPasses = 20;
// Passes without data after which the idle reset empties the tables.
inline constexpr int kIdleResetAfterPasses = 100;

struct RefreshWatchdog {
  // Stale until the first data arrive, so nothing is recorded before.
  std::atomic<int32_t> DataStale{1};
  int NoDataSeen = 0;
  int NoDataTicks = 0;
};

// Step 4 of a pass.
void StepDataWatchdog(RefreshWatchdog& w, bool dataArrived);

// Step 5 of a pass, only while the refresh-on-data box is clear. Returns true
// when the tables are to be reset now (IdleReset has then been set).
bool StepIdleWatchdog(LinkState& state, bool dataArrived);

}  // namespace fbg::ui
