#include "sample/frame_queue.h"

#include <sys/mman.h>

namespace fbg {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kAcquire = std::memory_order_acquire;
constexpr auto kRelease = std::memory_order_release;
constexpr uint32_t kWordBits = 64;

}  // namespace

FrameQueue::~FrameQueue() { Release(); }

bool FrameQueue::Allocate(uint32_t slots) {
  Release();
  if (slots == 0 || slots > kFrameQueueSlots || slots % kFrameQueueChunkSlots != 0) return false;
  const uint32_t chunks = slots / kFrameQueueChunkSlots + 1;
  const size_t bytes = static_cast<size_t>(chunks) * kFrameQueueChunkSlots * sizeof(RecordSample);
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) return false;
  ring_ = static_cast<RecordSample*>(memory);
  mappedBytes_ = bytes;
  slots_ = slots;
  chunks_ = chunks;
  producerChunk_ = 0;
  head_.store(0, kRelaxed);
  tail_.store(0, kRelaxed);
  overflowed_.store(0, kRelaxed);
  highWater_.store(0, kRelaxed);
  return true;
}

void FrameQueue::Release() {
  if (ring_ != nullptr) ::munmap(ring_, mappedBytes_);
  ring_ = nullptr;
  mappedBytes_ = 0;
  slots_ = 0;
  chunks_ = 0;
}

uint32_t FrameQueue::FreeChunk(uint64_t tail, uint64_t head) const noexcept {
  // Chunk positions from the oldest unread sample's up to head's (not
  // included) hold samples the consumer may still read.
  uint64_t used[(kMaxChunks + kWordBits - 1) / kWordBits] = {};
  for (uint64_t p = tail / kFrameQueueChunkSlots; p < head / kFrameQueueChunkSlots; ++p) {
    const uint32_t chunk = chunkAt_[p % kPositions].load(kRelaxed);
    used[chunk / kWordBits] |= uint64_t{1} << (chunk % kWordBits);
  }
  for (uint32_t chunk = 0; chunk < chunks_; ++chunk) {
    if ((used[chunk / kWordBits] & (uint64_t{1} << (chunk % kWordBits))) == 0) return chunk;
  }
  return kMaxChunks;
}

RecordSample* FrameQueue::Reserve() noexcept {
  const uint64_t head = head_.load(kRelaxed);
  const uint64_t tail = tail_.load(kAcquire);
  const uint64_t used = head - tail;
  if (used >= slots_) {
    overflowed_.store(overflowed_.load(kRelaxed) + 1, kRelaxed);
    return nullptr;
  }
  if (head % kFrameQueueChunkSlots == 0) {
    // A new chunk position: chunks the consumer has emptied are free again
    // (its reads came before the tail we acquired).
    const uint32_t chunk = FreeChunk(tail, head);
    if (chunk >= chunks_) {  // cannot happen with one spare chunk; kept as a guard
      overflowed_.store(overflowed_.load(kRelaxed) + 1, kRelaxed);
      return nullptr;
    }
    producerChunk_ = chunk;
    chunkAt_[(head / kFrameQueueChunkSlots) % kPositions].store(static_cast<uint16_t>(chunk),
                                                                kRelaxed);
  }
  if (used + 1 > highWater_.load(kRelaxed))
    highWater_.store(static_cast<uint32_t>(used + 1), kRelaxed);
  return Slot(producerChunk_, head);
}

// The release also publishes the chunk of a new position, stored before it.
void FrameQueue::Publish() noexcept { head_.store(head_.load(kRelaxed) + 1, kRelease); }

uint32_t FrameQueue::Ready() const noexcept {
  return static_cast<uint32_t>(head_.load(kAcquire) - tail_.load(kRelaxed));
}

const RecordSample& FrameQueue::At(uint32_t i) const noexcept {
  const uint64_t index = tail_.load(kRelaxed) + i;
  return *Slot(chunkAt_[(index / kFrameQueueChunkSlots) % kPositions].load(kRelaxed), index);
}

void FrameQueue::Pop(uint32_t n) noexcept { tail_.store(tail_.load(kRelaxed) + n, kRelease); }

}  // namespace fbg
