#include "ui/main_dialog/refresh_watchdog.h"

namespace fbg::ui {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}

void StepDataWatchdog(RefreshWatchdog& w, bool dataArrived) {
  if (dataArrived) {
    w.NoDataSeen = 0;
    w.NoDataTicks = 0;
    w.DataStale.store(0, kRelaxed);
  } else if (w.NoDataSeen == 0) {
    w.NoDataSeen = 1;
  } else if (w.DataStale.load(kRelaxed) == 0) {
    ++w.NoDataTicks;
    if (w.NoDataTicks >= kStaleAfterPasses) w.DataStale.store(1, kRelaxed);
  }
}

bool StepIdleWatchdog(LinkState& state, bool dataArrived) {
  if (dataArrived || state.IdleReset.load(kRelaxed) != 0) return false;
  // The worker may zero IdleTicks between the load and the store; the count
  // then restarts one pass later, which is harmless.
  const int32_t ticks = state.IdleTicks.fetch_add(1, kRelaxed) + 1;
  if (ticks <= kIdleResetAfterPasses) return false;
  state.IdleReset.store(1, kRelaxed);
  return true;
}

}  // namespace fbg::ui
