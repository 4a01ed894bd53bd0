#pragma once
// The window's data watchdog for recording, without a window: one Pass per
// refresh period (kRefreshPeriod). Data are stale on the 21st consecutive pass
// without data (about 0.34 s) and fresh again on the first pass with data.
// One thread (the recorder's main loop).

#include <chrono>

namespace fbg::record {

inline constexpr std::chrono::milliseconds kRefreshPeriod{16};
// Passes without data after the first one before data count as stale.
inline constexpr int kStaleTicks = 20;

class StaleWatchdog {
 public:
  // dataArrived: data came since the previous pass. Returns DataStale.
  bool Pass(bool dataArrived);
  bool Stale() const { return stale_; }

 private:
  bool stale_ = true;  // nothing has arrived yet
  bool noDataSeen_ = false;
  int noDataTicks_ = 0;
};

}  // namespace fbg::record
