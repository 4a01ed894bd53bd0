#pragma once
// The one conversion from a sensor's wavelength to its physical quantity.

#include "core/tables.h"

namespace fbg {

// Sensor (channel 0..31, sensor 0..29) at wavelength wl (pm).
// TC = 0: A*dx*dx + B*dx + C with dx = wl - WL0.
// TC != 0: wl - (TC*C + SensorValue(TCH, TCS)) / B, the reference clamped into
// the tables; B = 0 gives an infinite or NaN value, stored as it is.
// Reads the tables only; callable from any thread. Inline: the decoder calls
// it for every peak.
inline float PhysicalValue(const Tables& t, int channel, int sensor, float wl) {
  constexpr auto r = std::memory_order_relaxed;
  const SensorTable& s = t.sensors;
  const int k = SensorIndex(channel, sensor);
  const double b = s.FUNB[k].load(r);
  const double c = s.FUNC[k].load(r);
  const float tc = s.TC[k].load(r);
  if (tc == 0.0f) [[likely]] {
    const double a = s.FUNA[k].load(r);
    const double dx = static_cast<float>(wl - s.WL0[k].load(r));
    return static_cast<float>(((a * dx) * dx + b * dx) + c);
  }
  const int ref = SensorIndex(ClampChannel(s.TCH[k].load(r)), ClampSensor(s.TCS[k].load(r)));
  const double refValue = s.live[ref].SensorValue.load(r);
  return static_cast<float>(static_cast<double>(wl) - (tc * c + refValue) / b);
}

}  // namespace fbg
