/*
 * Keeps --match track switched off until the live tables can seed it, then switches it on once;
 * Restart must run before Pass after every reset.
 */
#include "apps/record/track_seeding.h"

namespace fbg::record {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

void TrackSeeding::Restart(Tables& tables) {
  tables.modes.DynamicTracking.store(0, kRelaxed);
  tables.modes.WindowMatching.store(1, kRelaxed);
  tracking_ = false;
  framesAtRestart_ = tables.counters.FramesDecoded.load(kRelaxed);
}

bool TrackSeeding::Pass(Tables& tables) {
  if (tracking_) return true;
  if (tables.counters.FramesDecoded.load(kRelaxed) == framesAtRestart_) return false;
  bool anyPresent = false;
  for (int k = 0; k < kSensorSlotCount; ++k) {
    if (tables.sensors.SensorPresent[k].load(kRelaxed) == 0) continue;
    // A negative TrendLast counts as no wavelength yet, and one such present sensor holds tracking
    // back.
    if (tables.trend.TrendLast(k) < 0) return false;
    anyPresent = true;
  }
  if (!anyPresent) return false;
  tables.modes.DynamicTracking.store(1, kRelaxed);
  tracking_ = true;
  return true;
}

}  // namespace fbg::record
