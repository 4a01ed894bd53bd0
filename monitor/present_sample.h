#pragma once
// The sensors that zeroing and the automatic configuration act on, with the
// present wavelength of each.

#include "core/tables.h"

namespace fbg {

// Calls f(slot, w) for every sensor whose SensorPresent flag is set in a
// channel whose ChannelPresent flag is set, w being the newest sample of its
// history row. Skipped: a present sensor whose row is empty (after a device
// mode switch it has no present wavelength), and in spectrum mode sensor 0 of
// each channel, whose row then holds a spectrum, not wavelengths. TrendLast is
// read once, so no read leaves the row whatever the receive worker does.
template <typename F>
void ForEachPresentSample(const Tables& t, F&& f) {
  constexpr auto kRelaxed = std::memory_order_relaxed;
  const bool spectrum = t.modes.DeviceMode.load(kRelaxed) == kSpectrumMode;
  for (int c = 0; c < kChannelCount; ++c) {
    if (t.ChannelPresent[c].load(kRelaxed) == 0) continue;
    for (int s = spectrum ? 1 : 0; s < kSensorsPerChannel; ++s) {
      const int k = SensorIndex(c, s);
      if (t.sensors.SensorPresent[k].load(kRelaxed) == 0) continue;
      const TrendRowView row = t.trend.Row(k);
      if (row.Empty()) continue;
      f(k, row.At(row.last));
    }
  }
}

}  // namespace fbg
