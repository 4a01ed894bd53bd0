/*
 * Checks alarm limits on the receive worker after each decoded frame and turns level changes into
 * events on a lock-free queue. SetLimits builds a Published copy with a rising generation and
 * stores its pointer (release). FrameDecoded loads it (acquire); when it differs, Adopt clears the
 * levels of sensors whose limits changed, rebuilds their gates and stores the adopted generation,
 * which lets a later SetLimits free older copies. Each frame, a watched sensor's live reading is
 * compared with its gate, and only readings outside the gate step the state machine. OfferJump
 * pushes jump events straight into the same queue.
 */
#include "monitor/alarm_evaluator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fbg {
namespace {

// Relaxed is used where no other data hangs on the value: live readings, the watching flag, and
// published_ re-read under the setter mutex, which only setters store.
constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

AlarmEvaluator::AlarmEvaluator(const Tables& tables) : tables_(tables) {}

AlarmEvaluator::~AlarmEvaluator() = default;

void AlarmEvaluator::SetLimits(const AlarmLimits& limits) {
  // The mutex lets one setter at a time touch nextGeneration_ and kept_.
  std::lock_guard lock(setMutex_);
  auto next = std::make_unique<Published>();
  next->limits = limits;
  next->limits.Index();
  // Generations start at 1, so an adopted_ of 0 frees nothing.
  next->generation = nextGeneration_++;
  // This flag follows the limits set last, which the worker may not have taken yet.
  watching_.store(next->limits.watchedCount > 0, kRelaxed);
  // The release store makes the fully indexed copy visible to the worker's acquire load; kept_
  // owns it.
  published_.store(next.get(), std::memory_order_release);
  kept_.push_back(std::move(next));
  // The worker stores the generation it took only after it has stopped
  // using the one before: anything older than that is no one's.
  const uint64_t adopted = adopted_.load(std::memory_order_acquire);
  // Example: copies 1, 2 and 3 are kept and adopted is 2. Copy 1 is freed, and 2 and 3 stay. The
  // published copy is never freed.
  std::erase_if(kept_, [&](const std::unique_ptr<Published>& p) {
    return p->generation < adopted && p.get() != published_.load(kRelaxed);
  });
}

int64_t AlarmEvaluator::FrameTimeNs() const noexcept {
  const FrameTimes& times = tables_.frameTimes;
  // When the current frame has no receive time, the clock at the time of the call is used.
  return times.ReceivedAt(times.CurrentFrame()).value_or(FrameTimes::Now());
}

void AlarmEvaluator::Emit(const AlarmEvent* events, int n) noexcept {
  // A full queue drops and counts the event rather than blocking the worker.
  for (int i = 0; i < n; ++i) queue_.Push(events[i]);
}

void AlarmEvaluator::Adopt(const Published* next, int64_t timeNs) noexcept {
  // Stands for "no limits", so removing every limit counts as a change for every sensor that had
  // one.
  static const SensorLimits kNone{};
  if (current_ != nullptr) {
    for (int i = 0; i < kSensorSlotCount; ++i) {
      const SensorLimits& before = current_->limits.sensors[static_cast<std::size_t>(i)];
      const SensorLimits& after = next ? next->limits.sensors[static_cast<std::size_t>(i)] : kNone;
      // An idle sensor has nothing to clear.
      if (states_[i].level == AlarmLevel::None && !states_[i].waiting) continue;
      // NaN limits compare equal here, so unchanged unset limits are not a change.
      if (before == after) continue;
      AlarmEvent out[kMaxStepEvents];
      // Clears with the old limits, so the events name the limits that were raised. Slot 65 with
      // 30 sensors a channel is channel 2, sensor 5 (0-based).
      Emit(out, ClearAlarmLevels(states_[i], before, timeNs, i / kSensorsPerChannel,
                                 i % kSensorsPerChannel, out));
    }
  }
  // Switched only after clearing, which reads current_'s old limits.
  current_ = next;
  if (next != nullptr) {
    for (int i = 0; i < next->limits.watchedCount; ++i) {
      SetGate(next->limits.watched[static_cast<std::size_t>(i)]);
    }
  }
  // Stored only once current_ no longer points at the old copy, so that copy may then be freed.
  adopted_.store(next ? next->generation : 0, std::memory_order_release);
}

void AlarmEvaluator::SetGate(int k) noexcept {
  const SensorLimits& l = current_->limits.sensors[static_cast<std::size_t>(k)];
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // The first limit a quantity meets on its way out on each side.
  const auto nearer = [](float a, float b, float none, bool high) {
    if (std::isnan(a)) return std::isnan(b) ? none : b;
    if (std::isnan(b)) return a;
    return high ? std::min(a, b) : std::max(a, b);
  };
  Gate& g = gates_[k];
  watchWavelength_[k] = l.quantity == AlarmQuantity::Wavelength;
  // With a level raised or a change waiting, every reading must reach the state machine so it can
  // time the delay and clear.
  if (states_[k].level != AlarmLevel::None || states_[k].waiting) {
    g.below = kInf;
    g.above = -kInf;
  } else {
    // Example: lo 2 and loLo 1 give below 2; hi 8 with no hiHi gives above 8.
    g.below = nearer(l.lo, l.loLo, -kInf, false);
    g.above = nearer(l.hi, l.hiHi, kInf, true);
  }
}

void AlarmEvaluator::FrameDecoded() noexcept {
  const Published* next = published_.load(std::memory_order_acquire);
  if (next != current_) Adopt(next, FrameTimeNs());
  if (current_ == nullptr || current_->limits.watchedCount == 0) return;

  const uint64_t frame = tables_.frameTimes.CurrentFrame();
  const AlarmLimits& limits = current_->limits;
  const SensorTable& st = tables_.sensors;
  // -1 means not looked up yet.
  int64_t timeNs = -1;  // looked up once, when a sensor of this frame is watched
  const auto step = [&](int k, float v) noexcept {
    // A live value may date from an earlier frame; each sample steps the machine only in the frame
    // that took it.
    if (tables_.trend.NewestFrame(k) != frame) return;
    if (timeNs < 0) timeNs = FrameTimeNs();
    AlarmEvent out[kMaxStepEvents];
    Emit(out, StepAlarmLevel(states_[k], limits.sensors[static_cast<std::size_t>(k)], v, timeNs,
                             k / kSensorsPerChannel, k % kSensorsPerChannel, out));
    // The step may have raised, cleared or started waiting, so the gate must follow.
    SetGate(k);
  };
  const auto check = [&](int k) noexcept {
    const float v = watchWavelength_[k] ? st.live[k].LastWavelength.load(kRelaxed)
                                        : st.live[k].SensorValue.load(kRelaxed);
    // Inside the gate, whether or not this reading is new, it changes
    // nothing (NaN compares false and changes nothing either).
    if (v < gates_[k].below || v > gates_[k].above) [[unlikely]]
      step(k, v);
  };
  // Index lists slots in ascending order, so this walks them in the same order as the list.
  if (limits.watchedCount == kSensorSlotCount) {
    for (int k = 0; k < kSensorSlotCount; ++k) check(k);  // every sensor: no list to follow
  } else {
    for (int i = 0; i < limits.watchedCount; ++i)
      check(limits.watched[static_cast<std::size_t>(i)]);
  }
}

void AlarmEvaluator::OfferJump(int channel, int sensor, float wavelength,
                               float threshold) noexcept {
  // A jump skips the gate and the state machine: it is a one-off event with no raised or cleared
  // pair.
  AlarmEvent e;
  e.timeNs = FrameTimeNs();
  e.channel = static_cast<int16_t>(channel);
  e.sensor = static_cast<int16_t>(sensor);
  e.level = AlarmLevel::Jump;
  e.state = AlarmState::Event;
  e.value = wavelength;
  e.limit = threshold;
  queue_.Push(e);
}

}  // namespace fbg
