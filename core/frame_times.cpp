/*
 * Records when each decoded frame arrived, in a ring indexed by frame number, and reads those
 * times back. BeginFrame numbers the next frame and rewrites its place as tag cleared, time, tag
 * set; ReceivedAt accepts the time only when the tag names the frame both before and after reading
 * it; SampleTime turns a row sample index into a frame number.
 */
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
  Place& place = ring_[f % kCapacity];
  // Untagged first: a reader that sees the new time also sees the place
  // untagged (or tagged anew) and drops what it read.
  place.frame.store(0, std::memory_order_relaxed);
  place.ns.store(receivedNs, std::memory_order_release);
  place.frame.store(f, std::memory_order_release);
}

std::optional<int64_t> FrameTimes::ReceivedAt(uint64_t f) const {
  if (f == 0) return std::nullopt;
  const Place& place = ring_[f % kCapacity];
  if (place.frame.load(std::memory_order_acquire) != f) return std::nullopt;
  const int64_t t = place.ns.load(std::memory_order_acquire);
  if (place.frame.load(std::memory_order_acquire) != f) return std::nullopt;
  return t;
}

std::optional<int64_t> FrameTimes::SampleTime(uint64_t newest, const TrendRowView& row,
                                              int32_t i) const {
  if (row.last < 0 || i < 0 || i > row.last) return std::nullopt;
  // Example: row.last 9, i 6 gives back 3, so with newest 100 the sample is from frame 97; newest
  // <= back would reach frame 0 or wrap below it.
  const auto back = static_cast<uint64_t>(row.last - i);
  if (newest <= back) return std::nullopt;
  return ReceivedAt(newest - back);
}

}  // namespace fbg
