/*
 * Load copies one channel's window edges from the tables into padded arrays and works out three
 * bitmasks, four lanes at a time with SSE2 or lane by lane otherwise. FirstHolding then tests a
 * wavelength against every window at once and returns the lowest sensor whose window holds it. Its
 * answers reflect the edges as they stood at the last Load.
 */
#include "core/channel_windows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fbg {

void ChannelWindows::Load(const Tables& t, int channel) {
  constexpr auto r = std::memory_order_relaxed;
  const int base = SensorIndex(channel, 0);
#pragma GCC unroll 10
  for (int i = 0; i < kSensorsPerChannel; ++i) {
    lo_[i] = t.sensors.MinWL[base + i].load(r);
    hi_[i] = t.sensors.MaxWL[base + i].load(r);
  }
  // Padding lanes get 0 edges, so they are never defined; lo_ has four lanes more, so the
  // unaligned load at lo_ + i + 1 in the last group stays inside the array.
  for (int i = kSensorsPerChannel; i < kLanes; ++i) hi_[i] = 0.0f;
  for (int i = kSensorsPerChannel; i < kLanes + 4; ++i) lo_[i] = 0.0f;
  // Bit i of each: sensor i has both edges; its window holds something
  // (lo > hi or a NaN edge holds nothing); it ends below the next one's start.
  uint32_t defined = 0;
  uint32_t holding = 0;
  uint32_t belowNext = 0;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps();
  for (int i = 0; i < kLanes; i += 4) {
    const __m128 lo = _mm_load_ps(lo_ + i);
    const __m128 hi = _mm_load_ps(hi_ + i);
    const __m128 edges = _mm_and_ps(_mm_cmpneq_ps(lo, zero), _mm_cmpneq_ps(hi, zero));
    defined |= static_cast<uint32_t>(_mm_movemask_ps(edges)) << i;
    holding |= static_cast<uint32_t>(_mm_movemask_ps(_mm_cmple_ps(lo, hi))) << i;
    belowNext |= static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(hi, _mm_loadu_ps(lo_ + i + 1))))
                 << i;
  }
#else
  for (int i = 0; i < kLanes; ++i) {
    defined |= static_cast<uint32_t>(lo_[i] != 0.0f && hi_[i] != 0.0f) << i;
    holding |= static_cast<uint32_t>(lo_[i] <= hi_[i]) << i;
    belowNext |= static_cast<uint32_t>(hi_[i] < lo_[i + 1]) << i;
  }
#endif
  // kAll has one bit per sensor, so the padding lanes never reach defined_.
  constexpr uint32_t kAll = (1u << kSensorsPerChannel) - 1;
  defined &= kAll;
  defined_ = defined;
  const uint32_t usable = defined & holding;
  if (usable == kAll) {
    // The usual case: every sensor has a window, each below the next.
    ordered_ = ((belowNext | (1u << (kSensorsPerChannel - 1))) & kAll) == kAll;
    return;
  }
  // Otherwise only windows that have both edges and hold something are compared, in sensor order;
  // each must start above the end of the previous such window, and the sensors in between are
  // skipped.
  ordered_ = true;
  bool any = false;
  float previousHi = 0.0f;
  for (uint32_t bits = usable; bits != 0; bits &= bits - 1) {
    const int i = __builtin_ctz(bits);
    if (any && !(previousHi < lo_[i])) {
      ordered_ = false;
      return;
    }
    any = true;
    previousHi = hi_[i];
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
  // Without this, a window with one zero edge, such as lo 0 and hi 1550000, would hold every x up
  // to hi.
  holds &= defined_;
  return holds == 0 ? -1 : __builtin_ctz(holds);
}

}  // namespace fbg
