#pragma once
// FrameTimes: when each decoded frame arrived, and which frame each history
// row's newest sample came from, so that a sample can be given its receive
// time without storing a time per sample.
//
// The receive worker stamps a frame once, before the frame's readings are
// stored (BeginFrame), and marks the slot of every sample it appends
// (NoteSample) before the sample's row publishes it. A row takes at most one
// sample per frame while the device sends every sensor in every frame, so
// sample i of a row whose newest sample came from frame f came from frame
// f - (TrendLast - i); a sensor missing from some frames gets times a little
// too new for its older samples, which is all a time axis needs.
//
// Threads: one writer (the receive worker), any number of readers. Frame
// numbers start at 1 (0: no frame). The times live in a ring of kCapacity
// frames, each place tagged with its frame's number: a reader takes the tag
// before and after the time, and gets "unknown" unless both name its frame
// (so a frame that left the ring, or whose place is being rewritten, reads as
// unknown, never as another frame's time). Times are CLOCK_REALTIME
// nanoseconds.

#include <atomic>
#include <cstdint>
#include <optional>

#include "core/limits.h"
#include "core/trend_history.h"

namespace fbg {

class FrameTimes {
 public:
  // More than a full history row, so every sample of a row of a sensor sent
  // in every frame keeps its time.
  static constexpr int kCapacity = 16384;
  static_assert(kCapacity > kTrendRowCapacity && (kCapacity & (kCapacity - 1)) == 0);

  // The wall clock, in the ns BeginFrame takes.
  static int64_t Now() noexcept;

  // Writer: a new frame, received at receivedNs, whose readings come next.
  void BeginFrame(int64_t receivedNs) noexcept;
  // Writer: the sample appended next to slot's row belongs to the frame begun
  // last. Before the append, so that a reader that sees the sample sees its
  // frame (or a newer one, when the writer appends meanwhile).
  void NoteSample(int slot) noexcept { rowFrame_[slot].store(current_, std::memory_order_relaxed); }

  // The frame of the newest sample noted for slot; 0 = none.
  uint64_t NewestFrame(int slot) const { return rowFrame_[slot].load(std::memory_order_relaxed); }
  // The receive time of frame f; empty for frame 0, a frame not begun yet or
  // one that has left the ring.
  std::optional<int64_t> ReceivedAt(uint64_t f) const;
  // The receive time of logical sample i of row (a wavelength row of slot,
  // read with TrendHistory::Row); empty where none is known.
  std::optional<int64_t> SampleTime(int slot, const TrendRowView& row, int32_t i) const;

 private:
  struct Place {
    std::atomic<uint64_t> frame{0};  // 0 while being rewritten
    std::atomic<int64_t> ns{0};
  };
  Place ring_[kCapacity];
  std::atomic<uint64_t> rowFrame_[kSensorSlotCount];
  uint64_t current_ = 0;  // writer only
};

}  // namespace fbg
