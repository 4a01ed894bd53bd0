#include "core/channel_windows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fbg {

void ChannelWindows::Load(const Tables& t, int channel) {
  constexpr auto r = std::memory_order_relaxed;
  const int base = SensorIndex(channel, 0);
  defined_ = 0;
  for (int i = 0; i < kLanes; ++i) {
    const bool real = i < kSensorsPerChannel;
    lo_[i] = real ? t.sensors.MinWL[base + i].load(r) : 0.0f;
    hi_[i] = real ? t.sensors.MaxWL[base + i].load(r) : 0.0f;
    if (real && lo_[i] != 0.0f && hi_[i] != 0.0f) defined_ |= 1u << i;
  }
}

int ChannelWindows::FirstHolding(float x) const {
  if (defined_ == 0) return -1;
  uint32_t holds = 0;
#if defined(__SSE2__)
  const __m128 vx = _mm_set1_ps(x);
  for (int i = 0; i < kLanes; i += 4) {
    const __m128 inside =
        _mm_and_ps(_mm_cmple_ps(_mm_load_ps(lo_ + i), vx), _mm_cmple_ps(vx, _mm_load_ps(hi_ + i)));
    holds |= static_cast<uint32_t>(_mm_movemask_ps(inside)) << i;
  }
#else
  for (int i = 0; i < kLanes; ++i) {
    if (lo_[i] <= x && x <= hi_[i]) holds |= 1u << i;
  }
#endif
  holds &= defined_;
  return holds == 0 ? -1 : __builtin_ctz(holds);
}

}  // namespace fbg
