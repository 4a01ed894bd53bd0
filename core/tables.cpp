/*
 * Places the tables on huge-page-aligned memory and runs the resets: a full clear, a clear that
 * keeps each LastWavelength, and a mark-empty of the present history rows.
 */
#include "core/tables.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace fbg {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

void ClearLive(Tables& t, bool keepLastWavelength) {
  // Read once, so every row is cleared to the same length even if TrendDivisor changes meanwhile.
  const int rowLength = t.TrendRowLengthNow();
  for (int c = 0; c < kChannelCount; ++c) t.ChannelPresent[c].store(0, kRelaxed);
  SensorTable& s = t.sensors;
  for (int k = 0; k < kSensorSlotCount; ++k) {
    t.trend.ClearRow(k, rowLength);
    s.SensorPresent[k].store(0, kRelaxed);
    SensorLive& live = s.live[k];
    if (!keepLastWavelength) live.LastWavelength.store(0.0f, kRelaxed);
    live.SensorValue.store(0.0f, kRelaxed);
    live.MinWavelengthSeen.store(0.0f, kRelaxed);
    live.MaxWavelengthSeen.store(0.0f, kRelaxed);
    live.MinValueSeen.store(0.0f, kRelaxed);
    live.MaxValueSeen.store(0.0f, kRelaxed);
    live.WavelengthStep.store(0.0f, kRelaxed);
    live.ValueStep.store(0.0f, kRelaxed);
  }
}

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void* Tables::operator new(std::size_t size) {
  // aligned_alloc wants a size that is a multiple of the alignment: a size of 5 MiB rounds up to 6
  // MiB.
  const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (p == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(p, rounded, MADV_HUGEPAGE);  // a hint: small pages work too
#endif
  return p;
}

// Memory from aligned_alloc is released with free.
void Tables::operator delete(void* p) noexcept { std::free(p); }

void ClearAllTables(Tables& t) { ClearLive(t, false); }

void ResetLive(Tables& t) { ClearLive(t, true); }

void ResetTrendIndexes(Tables& t) {
  for (int c = 0; c < kChannelCount; ++c) {
    // Only rows of present sensors on present channels are marked empty; their samples stay.
    if (t.ChannelPresent[c].load(kRelaxed) != 1) continue;
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      const int k = SensorIndex(c, s);
      if (t.sensors.SensorPresent[k].load(kRelaxed) == 1) t.trend.MarkEmpty(k);
    }
  }
}

}  // namespace fbg
