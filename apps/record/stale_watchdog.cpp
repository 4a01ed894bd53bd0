/*
 * The first empty pass only marks the gap; twenty more in a row set stale_, and any pass with data
 * clears it.
 */
#include "apps/record/stale_watchdog.h"

namespace fbg::record {

bool StaleWatchdog::Pass(bool dataArrived) {
  if (dataArrived) {
    noDataSeen_ = false;
    noDataTicks_ = 0;
    stale_ = false;
  } else if (!noDataSeen_) {
    noDataSeen_ = true;
  } else if (!stale_ && ++noDataTicks_ >= kStaleTicks) {
    stale_ = true;
  }
  return stale_;
}

}  // namespace fbg::record
