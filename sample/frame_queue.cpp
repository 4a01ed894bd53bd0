#include "sample/frame_queue.h"

#include <sys/mman.h>

namespace fbg {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kAcquire = std::memory_order_acquire;
constexpr auto kRelease = std::memory_order_release;

}  // namespace

FrameQueue::~FrameQueue() { Release(); }

bool FrameQueue::Allocate(uint32_t slots) {
  Release();
  if (slots == 0 || (slots & (slots - 1)) != 0) return false;
  const size_t bytes = static_cast<size_t>(slots) * sizeof(RecordSample);
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) return false;
  ring_ = static_cast<RecordSample*>(memory);
  mappedBytes_ = bytes;
  slots_ = slots;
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
}

RecordSample* FrameQueue::Reserve() noexcept {
  const uint64_t head = head_.load(kRelaxed);
  const uint64_t used = head - tail_.load(kAcquire);
  if (used >= slots_) {
    overflowed_.store(overflowed_.load(kRelaxed) + 1, kRelaxed);
    return nullptr;
  }
  if (used + 1 > highWater_.load(kRelaxed))
    highWater_.store(static_cast<uint32_t>(used + 1), kRelaxed);
  return &ring_[head & (slots_ - 1)];
}

void FrameQueue::Publish() noexcept { head_.store(head_.load(kRelaxed) + 1, kRelease); }

uint32_t FrameQueue::Ready() const noexcept {
  return static_cast<uint32_t>(head_.load(kAcquire) - tail_.load(kRelaxed));
}

const RecordSample& FrameQueue::At(uint32_t i) const noexcept {
  return ring_[(tail_.load(kRelaxed) + i) & (slots_ - 1)];
}

void FrameQueue::Pop(uint32_t n) noexcept { tail_.store(tail_.load(kRelaxed) + n, kRelease); }

}  // namespace fbg
