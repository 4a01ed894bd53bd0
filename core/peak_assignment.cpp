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

namespace {

void MarkChannelPresent(Tables& t, int c) {
  if (t.ChannelPresent[c].load(kRelaxed) == 0) t.ChannelPresent[c].store(1, kRelaxed);
}

// Everything a peak assigned to sensor s changes: the sensor's live record,
// its presence, its history row, then the observer. rowLength is the row
// length in use (TrendRowLengthNow), frame the frame being decoded
// (FrameTimes::CurrentFrame). PeaksAssigned is the caller's, and so is
// the channel's presence when markChannel is false.
[[gnu::always_inline]] inline void Apply(Tables& t, PeakObserver* observer, int c, int s, float x,
                                         int rowLength, uint64_t frame, bool markChannel) {
  const int k = SensorIndex(c, s);
  SensorTable& st = t.sensors;
  SensorLive& live = st.live[k];
  const bool first = st.SensorPresent[k].load(kRelaxed) == 0;

  const float v = PhysicalValue(t, c, s, x);
  live.ValueStep.store(v - live.SensorValue.load(kRelaxed), kRelaxed);
  live.SensorValue.store(v, kRelaxed);
  live.LastWavelength.store(x, kRelaxed);

  const float minWl = live.MinWavelengthSeen.load(kRelaxed);
  if (minWl == 0.0f || minWl > x) live.MinWavelengthSeen.store(x, kRelaxed);
  const float maxWl = live.MaxWavelengthSeen.load(kRelaxed);
  if (maxWl == 0.0f || maxWl < x) live.MaxWavelengthSeen.store(x, kRelaxed);

  if (first) {
    live.MinValueSeen.store(v, kRelaxed);
    live.MaxValueSeen.store(v, kRelaxed);
    // Written only when it changes, so the line it shares with 63 other
    // sensors stays clean.
    st.SensorPresent[k].store(1, kRelaxed);
  } else {
    if (v < live.MinValueSeen.load(kRelaxed)) live.MinValueSeen.store(v, kRelaxed);
    if (v > live.MaxValueSeen.load(kRelaxed)) live.MaxValueSeen.store(v, kRelaxed);
  }
  if (markChannel) MarkChannelPresent(t, c);

  // The step is always against the previous sample, also right after the row
  // length changed; the first sample after a reset keeps the old step.
  float step = 0.0f;
  t.trend.NoteFrame(k, frame);
  const bool hasStep = t.trend.Append(k, x, rowLength, &step);
  if (hasStep) live.WavelengthStep.store(step, kRelaxed);

  if (observer != nullptr) observer->CheckJump(c, s, hasStep, step);
}

void CountPeaks(Tables& t, uint64_t n) {
  t.counters.PeaksAssigned.store(t.counters.PeaksAssigned.load(kRelaxed) + n, kRelaxed);
}

}  // namespace

void AssignPeak(const DecodeContext& ctx, int c, int j, float x) {
  const std::optional<int> selected = SelectSensor(ctx.tables, j, c, x);
  if (selected) UpdateSensor(ctx, c, *selected, x);
}

void UpdateSensor(const DecodeContext& ctx, int c, int s, float x) {
  Apply(ctx.tables, ctx.observer, c, s, x, ctx.tables.TrendRowLengthNow(),
        ctx.tables.frameTimes.CurrentFrame(), true);
  CountPeaks(ctx.tables, 1);
}

void AssignChannel(const DecodeContext& ctx, int c, const float* wl, int count) {
  Tables& t = ctx.tables;
  if (t.modes.DynamicTracking.load(kRelaxed) != 0) {
    // Each choice depends on the readings the previous peaks left.
    for (int j = 0; j < count; ++j) AssignPeak(ctx, c, j, wl[j]);
    return;
  }
  // Copies the compiler may keep in registers across the tables' atomics.
  // An observer that is not watching (the jump monitor switched off) costs
  // no call per peak.
  PeakObserver* const observer =
      ctx.observer != nullptr && ctx.observer->Watching() ? ctx.observer : nullptr;
  const int rowLength = t.TrendRowLengthNow();
  const uint64_t frame = t.frameTimes.CurrentFrame();
  if (t.modes.WindowMatching.load(kRelaxed) != 0) {
    ChannelWindows windows;
    windows.Load(t, c);
    for (int j = 0; j < count; ++j) {
      const int found = windows.FirstHolding(wl[j], j);
      Apply(t, observer, c, found >= 0 ? found : j, wl[j], rowLength, frame, false);
    }
  } else {
    for (int j = 0; j < count; ++j) Apply(t, observer, c, j, wl[j], rowLength, frame, false);
  }
  // Every peak went to a sensor: the channel is present once, after them.
  if (count > 0) MarkChannelPresent(t, c);
  CountPeaks(t, static_cast<uint64_t>(count));
}

}  // namespace fbg
