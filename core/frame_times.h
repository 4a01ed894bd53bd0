#pragma once
// FrameTimes: when each decoded frame arrived, so that a history sample can
// be given its receive time without storing a time per sample.
//
// The receive worker stamps a frame once, before the frame's readings are
// stored (BeginFrame), and notes the frame in the head of every history row
// it appends to (TrendHistory::NoteFrame with CurrentFrame()) before the row
// publishes the sample. A row takes at most one sample per frame while the
// device sends every sensor in every frame, so sample i of a row whose newest
// sample came from frame f came from frame f - (TrendLast - i); a sensor
// missing from some frames gets times a little too new for its older
// samples, which is all a time axis needs.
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
  // Writer: the frame begun last, the one the samples appended now belong to
  // (0 before the first). Writer thread only.
  uint64_t CurrentFrame() const noexcept { return current_; }

  // The receive time of frame f; empty for frame 0, a frame not begun yet or
  // one that has left the ring.
  std::optional<int64_t> ReceivedAt(uint64_t f) const;
  // The receive time of logical sample i of row (a wavelength row read with
  // TrendHistory::Row) whose newest sample came from newestFrame
  // (TrendHistory::NewestFrame, read after the row); empty where none is known.
  std::optional<int64_t> SampleTime(uint64_t newestFrame, const TrendRowView& row, int32_t i) const;

 private:
  struct Place {
    std::atomic<uint64_t> frame{0};  // 0 while being rewritten
    std::atomic<int64_t> ns{0};
  };
  Place ring_[kCapacity];
  uint64_t current_ = 0;  // writer only
};

}  // namespace fbg
