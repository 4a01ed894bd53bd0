#pragma once
// Watches every reading of every sensor that has limits, on the receive
// worker, and puts the level changes into the alarm event queue.
//
// A frame observer: after each decoded frame it walks the sensors with
// limits (AlarmLimits::watched) and steps the level state machine of those
// whose history row took a sample in that frame (TrendHistory::NewestFrame),
// with the physical value or the wavelength as the limits ask. A sensor
// without limits costs nothing, and one that is normal and stays inside its
// limits costs one comparison against its gate (the nearest limit on each
// side) and no look at its history row.
//
// Limits are replaced whole, at once, while frames arrive: SetLimits
// publishes a new copy (release) which the worker takes at its next frame
// (acquire); copies the worker has left behind are freed by the next
// SetLimits. A sensor whose limits changed has its raised levels cleared,
// and the next reading raises again what is still past.
//
// Threads: FrameDecoded and OfferJump on the receive worker only (they
// neither block nor allocate); SetLimits on one other thread at a time
// (window, fbg-record's main thread); Queue() is the dispatcher's. Destroy
// only after the receive worker has been joined.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/decode_context.h"
#include "core/tables.h"
#include "monitor/alarm_event_queue.h"
#include "monitor/alarm_levels.h"
#include "monitor/alarm_limits.h"

namespace fbg {

class AlarmEvaluator final : public FrameObserver {
 public:
  explicit AlarmEvaluator(const Tables& tables);
  ~AlarmEvaluator() override;
  AlarmEvaluator(const AlarmEvaluator&) = delete;
  AlarmEvaluator& operator=(const AlarmEvaluator&) = delete;

  void SetLimits(const AlarmLimits& limits);
  // Whether the limits last set watch any sensor.
  bool Watching() const { return watching_.load(std::memory_order_relaxed); }

  void FrameDecoded() noexcept override;

  // A jump the jump monitor saw (receive worker): level JUMP, state event,
  // value the new wavelength, limit the threshold (pm).
  void OfferJump(int channel, int sensor, float wavelength, float threshold) noexcept;

  AlarmEventQueue& Queue() { return queue_; }

 private:
  struct Published {
    AlarmLimits limits;
    uint64_t generation = 0;
  };
  int64_t FrameTimeNs() const noexcept;
  void Adopt(const Published* next, int64_t timeNs) noexcept;
  void Emit(const AlarmEvent* events, int n) noexcept;

  const Tables& tables_;
  AlarmEventQueue queue_;
  // What the walk over the sensors reads first, 8 bytes a sensor: while a
  // sensor is normal and nothing waits, a reading neither above `above` nor
  // below `below` changes nothing, so the state machine is not called. A
  // sensor with a level raised or a change waiting has the gate wide open
  // (below +inf, above -inf): every reading but NaN goes through.
  struct Gate {
    float below = 0.0f;
    float above = 0.0f;
  };
  void SetGate(int k) noexcept;

  // Receive worker only.
  const Published* current_ = nullptr;
  Gate gates_[kSensorSlotCount] = {};
  bool watchWavelength_[kSensorSlotCount] = {};  // ALARMQTY 1
  SensorAlarmState states_[kSensorSlotCount] = {};

  std::atomic<const Published*> published_{nullptr};
  std::atomic<uint64_t> adopted_{0};  // generation the worker took last
  std::atomic<bool> watching_{false};
  std::mutex setMutex_;  // setters only
  std::vector<std::unique_ptr<Published>> kept_;
  uint64_t nextGeneration_ = 1;
};

}  // namespace fbg
