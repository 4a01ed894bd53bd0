#include "core/channel_windows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fbg {

void ChannelWindows::Load(const Tables& t, int channel) {
  constexpr auto r = std::memory_order_relaxed;
  const int base = SensorIndex(channel, 0);
  uint32_t defined = 0;
  bool ordered = true;
  bool any = false;
  float previousHi = 0.0f;
  for (int i = 0; i < kSensorsPerChannel; ++i) {
    const float lo = t.sensors.MinWL[base + i].load(r);
    const float hi = t.sensors.MaxWL[base + i].load(r);
    lo_[i] = lo;
    hi_[i] = hi;
    if (lo == 0.0f || hi == 0.0f) continue;
    defined |= 1u << i;
    // Windows with lo > hi (or a NaN edge) hold nothing and cannot come first.
    if (!(lo <= hi)) continue;
    if (any && !(previousHi < lo)) ordered = false;
    any = true;
    previousHi = hi;
  }
  for (int i = kSensorsPerChannel; i < kLanes; ++i) lo_[i] = hi_[i] = 0.0f;
  defined_ = defined;
  ordered_ = ordered;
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
