/*
 * Converts a sensor's wavelength to its physical value: a quadratic in the offset from WL0 when TC
 * is 0, else a correction by a reference sensor's live value.
 */
#include "core/physical_value.h"

namespace fbg {

float PhysicalValue(const Tables& t, int channel, int sensor, float wl) {
  constexpr auto r = std::memory_order_relaxed;
  const SensorTable& s = t.sensors;
  const int k = SensorIndex(channel, sensor);
  const double b = s.FUNB[k].load(r);
  const double c = s.FUNC[k].load(r);
  const float tc = s.TC[k].load(r);
  if (tc == 0.0f) {
    const double a = s.FUNA[k].load(r);
    const double dx = static_cast<float>(wl - s.WL0[k].load(r));
    return static_cast<float>(((a * dx) * dx + b * dx) + c);
  }
  // TCH and TCS are stored unchecked; clamping keeps the reference inside the tables.
  const int ref = SensorIndex(ClampChannel(s.TCH[k].load(r)), ClampSensor(s.TCS[k].load(r)));
  const double refValue = s.SensorValue[ref].load(r);
  return static_cast<float>(static_cast<double>(wl) - (tc * c + refValue) / b);
}

}  // namespace fbg
