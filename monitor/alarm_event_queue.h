#pragma once
// The queue of alarm events from the receive worker (the one producer) to
// the alarm dispatcher (the one consumer). Lock-free and fixed: Push stores
// head (release) after writing the slot, Pop stores tail (release) after
// reading it. A full queue never blocks the receive worker: the event is
// counted as dropped.

#include <array>
#include <atomic>
#include <cstdint>

#include "sample/alarm_event.h"

namespace fbg {

class AlarmEventQueue {
 public:
  // Events a dispatcher that fell behind may owe: a whole burst of all 960
  // sensors raising two levels each, twice over.
  static constexpr uint32_t kSlots = 4096;
  static_assert((kSlots & (kSlots - 1)) == 0);

  // Producer only. False (and counted) when full.
  bool Push(const AlarmEvent& e) noexcept {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) >= kSlots) {
      dropped_.store(dropped_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
      return false;
    }
    slots_[head & (kSlots - 1)] = e;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // Consumer only. False when empty.
  bool Pop(AlarmEvent* e) noexcept {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return false;
    *e = slots_[tail & (kSlots - 1)];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  uint64_t Dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

 private:
  alignas(64) std::atomic<uint64_t> head_{0};
  alignas(64) std::atomic<uint64_t> tail_{0};
  alignas(64) std::atomic<uint64_t> dropped_{0};
  std::array<AlarmEvent, kSlots> slots_{};
};

}  // namespace fbg
