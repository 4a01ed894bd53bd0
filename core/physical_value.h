#pragma once
// The one conversion from a sensor's wavelength to its physical quantity.

#include "core/tables.h"

namespace fbg {

// Sensor (channel 0..31, sensor 0..29) at wavelength wl (pm).
// TC = 0: A*dx*dx + B*dx + C with dx = wl - WL0.
// TC != 0: wl - (TC*C + SensorValue(TCH, TCS)) / B, the reference clamped into
// the tables; B = 0 gives an infinite or NaN value, stored as it is.
// Reads the tables only; callable from any thread.
float PhysicalValue(const Tables& t, int channel, int sensor, float wl);

}  // namespace fbg
