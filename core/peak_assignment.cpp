#include "core/peak_assignment.h"

#include <cmath>

#include "core/channel_windows.h"
#include "core/physical_value.h"

namespace fbg {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// A sensor whose last wavelength is this far or farther is never chosen by
// tracking, and the nearest one is accepted only when strictly closer than the
// acceptance distance.
constexpr float kTrackingStartDistance = 10000.0f;  // pm
constexpr double kTrackingAcceptance = 500.0;       // pm

std::optional<int> NearestByTracking(const Tables& t, int c, float x) {
  float best = kTrackingStartDistance;
  std::optional<int> chosen;
  for (int i = 0; i < kSensorsPerChannel; ++i) {
    const int k = SensorIndex(c, i);
    const TrendRowView row = t.trend.Row(k);
    if (row.last < 0) continue;
    const float d = std::fabs(row.At(row.last) - x);
    if (d < best) {
      chosen = i;
      best = std::fabs(t.sensors.LastWavelength[k].load(kRelaxed) - x);
      if (best == 0.0f) return i;
    }
  }
  if (!chosen || static_cast<double>(best) >= kTrackingAcceptance) return std::nullopt;
  return chosen;
}

}  // namespace

std::optional<int> SelectSensor(const Tables& t, int j, int c, float x) {
  if (t.modes.DynamicTracking.load(kRelaxed) != 0) return NearestByTracking(t, c, x);
  if (t.modes.WindowMatching.load(kRelaxed) != 0) {
    ChannelWindows windows;
    windows.Load(t, c);
    const int s = windows.FirstHolding(x);
    return s >= 0 ? s : j;
  }
  return j;
}

void AssignPeak(const DecodeContext& ctx, int c, int j, float x) {
  const std::optional<int> selected = SelectSensor(ctx.tables, j, c, x);
  if (selected) UpdateSensor(ctx, c, *selected, x);
}

void UpdateSensor(const DecodeContext& ctx, int c, int s, float x) {
  Tables& t = ctx.tables;
  const int k = SensorIndex(c, s);
  SensorTable& st = t.sensors;
  const bool first = st.SensorPresent[k].load(kRelaxed) == 0;

  const float v = PhysicalValue(t, c, s, x);
  st.ValueStep[k].store(v - st.SensorValue[k].load(kRelaxed), kRelaxed);
  st.SensorValue[k].store(v, kRelaxed);
  st.LastWavelength[k].store(x, kRelaxed);

  const float minWl = st.MinWavelengthSeen[k].load(kRelaxed);
  if (minWl == 0.0f || minWl > x) st.MinWavelengthSeen[k].store(x, kRelaxed);
  const float maxWl = st.MaxWavelengthSeen[k].load(kRelaxed);
  if (maxWl == 0.0f || maxWl < x) st.MaxWavelengthSeen[k].store(x, kRelaxed);

  if (first) {
    st.MinValueSeen[k].store(v, kRelaxed);
    st.MaxValueSeen[k].store(v, kRelaxed);
  } else {
    if (v < st.MinValueSeen[k].load(kRelaxed)) st.MinValueSeen[k].store(v, kRelaxed);
    if (v > st.MaxValueSeen[k].load(kRelaxed)) st.MaxValueSeen[k].store(v, kRelaxed);
  }
  st.SensorPresent[k].store(1, kRelaxed);
  t.ChannelPresent[c].store(1, kRelaxed);

  // The step is always against the previous sample, also right after the row
  // length changed; the first sample after a reset keeps the old step.
  float step = 0.0f;
  t.frameTimes.NoteSample(k);
  const bool hasStep = t.trend.Append(k, x, t.TrendRowLengthNow(), &step);
  if (hasStep) st.WavelengthStep[k].store(step, kRelaxed);
  t.counters.PeaksAssigned.store(t.counters.PeaksAssigned.load(kRelaxed) + 1, kRelaxed);

  if (ctx.observer != nullptr) ctx.observer->CheckJump(c, s, hasStep, step);
}

}  // namespace fbg
