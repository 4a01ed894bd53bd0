#pragma once
// The queue between the receive worker and the writer of an every-frame
// recording: samples in first-in first-out order, one producer (the receive
// worker, which copies the tables after each decoded frame) and one consumer
// (the writer). Lock-free: the producer publishes a slot by storing head
// (release), the consumer frees slots by storing tail (release). A full queue
// never blocks the producer: the frame is counted as overflowed, and the
// deepest the queue ever got is kept, so a writer that falls behind is seen,
// never silent.
//
// The slots come in chunks of kFrameQueueChunkSlots. A plain ring would
// visit every slot once per lap and so keep all of them resident although
// the writer usually holds a dozen; here each new chunk position takes the
// lowest-numbered chunk that holds nothing unread, so only as many chunks
// are ever touched as the queue held at its deepest (plus one), and those
// stay hot. The memory is mapped at Allocate (not on the receive path); a
// chunk's pages are first touched when a lagging writer makes the queue that
// deep, a bounded cost paid once per chunk.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "sample/record_sample.h"

namespace fbg {

// About 0.4 s of a 20 kHz device, 8 s of a 1 kHz one; 64 MB of address space.
inline constexpr uint32_t kFrameQueueSlots = 8192;
// 248 KB of 960-sensor samples: the step in which resident memory follows
// the queue's depth.
inline constexpr uint32_t kFrameQueueChunkSlots = 32;

class FrameQueue {
 public:
  FrameQueue() = default;
  ~FrameQueue();
  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  // Maps room for `slots` samples (a multiple of kFrameQueueChunkSlots, at
  // most kFrameQueueSlots), empties the queue and its counts. false when the
  // memory cannot be had or slots is out of range. Only while nobody
  // produces or consumes.
  bool Allocate(uint32_t slots = kFrameQueueSlots);
  void Release();

  // Producer: the slot to fill next, or nullptr when the queue is full (the
  // overflow is counted). Then Publish() after filling it. Never allocates.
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
  // One chunk more than the capacity needs: a full queue whose oldest sample
  // sits at the end of a chunk still spans one more chunk than slots/chunk.
  static constexpr uint32_t kMaxChunks = kFrameQueueSlots / kFrameQueueChunkSlots + 1;
  // Chunk positions in flight never exceed kMaxChunks; a power of two above it.
  static constexpr uint32_t kPositions = 512;
  static_assert(kPositions >= kMaxChunks + 1 && (kPositions & (kPositions - 1)) == 0);

  // Producer: the lowest chunk that holds no unread sample, or kMaxChunks.
  uint32_t FreeChunk(uint64_t tail, uint64_t head) const noexcept;
  RecordSample* Slot(uint32_t chunk, uint64_t index) const noexcept {
    return &ring_[static_cast<size_t>(chunk) * kFrameQueueChunkSlots +
                  index % kFrameQueueChunkSlots];
  }

  RecordSample* ring_ = nullptr;
  size_t mappedBytes_ = 0;
  uint32_t slots_ = 0;
  uint32_t chunks_ = 0;
  uint32_t producerChunk_ = 0;  // producer: the chunk head's slot lies in
  // The chunk that holds each chunk position (index / kFrameQueueChunkSlots,
  // modulo kPositions): written by the producer before it publishes the
  // position's first sample, read by the consumer after it saw that sample.
  std::atomic<uint16_t> chunkAt_[kPositions] = {};
  alignas(64) std::atomic<uint64_t> head_{0};  // written by the producer
  alignas(64) std::atomic<uint64_t> tail_{0};  // written by the consumer
  std::atomic<uint64_t> overflowed_{0};        // producer
  std::atomic<uint32_t> highWater_{0};         // producer
};

}  // namespace fbg
