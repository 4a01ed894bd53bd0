#include "core/tables.h"

namespace fbg {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

void ClearLive(Tables& t, bool keepLastWavelength) {
  const int rowLength = t.TrendRowLengthNow();
  for (int c = 0; c < kChannelCount; ++c) t.ChannelPresent[c].store(0, kRelaxed);
  SensorTable& s = t.sensors;
  for (int k = 0; k < kSensorSlotCount; ++k) {
    t.trend.ClearRow(k, rowLength);
    s.SensorPresent[k].store(0, kRelaxed);
    if (!keepLastWavelength) s.LastWavelength[k].store(0.0f, kRelaxed);
    s.SensorValue[k].store(0.0f, kRelaxed);
    s.MinWavelengthSeen[k].store(0.0f, kRelaxed);
    s.MaxWavelengthSeen[k].store(0.0f, kRelaxed);
    s.MinValueSeen[k].store(0.0f, kRelaxed);
    s.MaxValueSeen[k].store(0.0f, kRelaxed);
    s.WavelengthStep[k].store(0.0f, kRelaxed);
    s.ValueStep[k].store(0.0f, kRelaxed);
  }
}

}  // namespace

void ClearAllTables(Tables& t) { ClearLive(t, false); }

void ResetLive(Tables& t) { ClearLive(t, true); }

void ResetTrendIndexes(Tables& t) {
  for (int c = 0; c < kChannelCount; ++c) {
    if (t.ChannelPresent[c].load(kRelaxed) != 1) continue;
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      const int k = SensorIndex(c, s);
      if (t.sensors.SensorPresent[k].load(kRelaxed) == 1) t.trend.MarkEmpty(k);
    }
  }
}

}  // namespace fbg
