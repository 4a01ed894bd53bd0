#include "core/frame_times.h"

#include <time.h>

namespace fbg {

int64_t FrameTimes::Now() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void FrameTimes::BeginFrame(int64_t receivedNs) noexcept {
  const uint64_t f = ++current_;
  // Announced before the place is overwritten: a reader that reads the new
  // time in the place also sees the announcement (the fences pair up).
  begun_.store(f, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  times_[f % kCapacity].store(receivedNs, std::memory_order_relaxed);
  known_.store(f, std::memory_order_release);
}

std::optional<int64_t> FrameTimes::ReceivedAt(uint64_t f) const {
  if (f == 0 || f > known_.load(std::memory_order_acquire)) return std::nullopt;
  const int64_t t = times_[f % kCapacity].load(std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_acquire);
  if (begun_.load(std::memory_order_relaxed) >= f + kCapacity) return std::nullopt;
  return t;
}

std::optional<int64_t> FrameTimes::SampleTime(int slot, const TrendRowView& row, int32_t i) const {
  if (row.last < 0 || i < 0 || i > row.last) return std::nullopt;
  const uint64_t newest = NewestFrame(slot);
  const auto back = static_cast<uint64_t>(row.last - i);
  if (newest <= back) return std::nullopt;
  return ReceivedAt(newest - back);
}

}  // namespace fbg
