#pragma once
// When a lost serial device is tried again. A short outage (a cable moved, a
// device reset) should cost little more than itself, so the first attempts
// come quickly; a device that stays away is tried about once a second.

#include <chrono>

namespace fbg {

inline constexpr std::chrono::milliseconds kFirstReopenInterval{100};
inline constexpr std::chrono::milliseconds kLongestReopenInterval{1000};

// The wait before the next attempt, given the time since the device was
// lost: a tenth of that time, at least 100 ms and at most 1 s.
constexpr std::chrono::milliseconds ReopenInterval(std::chrono::milliseconds sinceLoss) {
  const std::chrono::milliseconds tenth = sinceLoss / 10;
  if (tenth < kFirstReopenInterval) return kFirstReopenInterval;
  if (tenth > kLongestReopenInterval) return kLongestReopenInterval;
  return tenth;
}

}  // namespace fbg
