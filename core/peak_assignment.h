#pragma once
// Matching a decoded peak to a sensor of its channel and updating that
// sensor's readings. Receive worker only.

#include <optional>

#include "core/decode_context.h"

namespace fbg {

// The sensor (0..29) of channel c for peak j at wavelength x, by the flags
// DynamicTracking (nearest last wavelength), WindowMatching (first window that
// holds x, else j) or order (j). nullopt: no sensor, the peak is dropped.
std::optional<int> SelectSensor(const Tables& t, int j, int c, float x);

// Assigns peak j (0..29) of channel c (0..31) at wavelength x (pm): physical
// value, extremes, steps, presence, history append, then the observer.
void AssignPeak(const DecodeContext& ctx, int c, int j, float x);

// The update half of AssignPeak, for a sensor s (0..29) already chosen.
void UpdateSensor(const DecodeContext& ctx, int c, int s, float x);

// The peaks of one channel c (0..31) of a frame, in order: wl[j] is peak j,
// count <= 30. The same as AssignPeak for each, with the matching flags, the
// windows and the row length taken once for the channel and PeaksAssigned
// counted once, after its peaks.
void AssignChannel(const DecodeContext& ctx, int c, const float* wl, int count);

}  // namespace fbg
