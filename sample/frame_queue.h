#pragma once
// The queue between the receive worker and the writer of an every-frame
// recording: a ring of samples, one producer (the receive worker, which
// copies the tables after each decoded frame) and one consumer (the writer).
// Lock-free: the producer publishes a slot by storing head (release), the
// consumer frees slots by storing tail (release). A full ring never blocks
// the producer: the frame is counted as overflowed, and the deepest the
// queue ever got is kept, so a writer that falls behind is seen, never silent.
//
// The memory is mapped at Allocate (not on the receive path) and pages are
// touched only as slots fill.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "sample/record_sample.h"

namespace fbg {

// About 0.4 s of a 20 kHz device, 8 s of a 1 kHz one; 61 MB of address space.
inline constexpr uint32_t kFrameQueueSlots = 8192;

class FrameQueue {
 public:
  FrameQueue() = default;
  ~FrameQueue();
  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  // Maps `slots` slots (a power of two), empties the queue and its counts.
  // false when the memory cannot be had. Only while nobody produces or consumes.
  bool Allocate(uint32_t slots = kFrameQueueSlots);
  void Release();

  // Producer: the slot to fill next, or nullptr when the ring is full (the
  // overflow is counted). Then Publish() after filling it.
  RecordSample* Reserve() noexcept;
  void Publish() noexcept;

  // Consumer: samples ready to read (from Front() on, in order); Pop(n)
  // frees the first n after they have been read.
  uint32_t Ready() const noexcept;
  const RecordSample& At(uint32_t i) const noexcept;  // i-th ready sample
  void Pop(uint32_t n) noexcept;

  uint64_t Overflowed() const noexcept { return overflowed_.load(std::memory_order_relaxed); }
  uint32_t HighWater() const noexcept { return highWater_.load(std::memory_order_relaxed); }
  uint32_t Capacity() const noexcept { return slots_; }

 private:
  RecordSample* ring_ = nullptr;
  size_t mappedBytes_ = 0;
  uint32_t slots_ = 0;
  alignas(64) std::atomic<uint64_t> head_{0};  // written by the producer
  alignas(64) std::atomic<uint64_t> tail_{0};  // written by the consumer
  std::atomic<uint64_t> overflowed_{0};        // producer
  std::atomic<uint32_t> highWater_{0};         // producer
};

}  // namespace fbg
