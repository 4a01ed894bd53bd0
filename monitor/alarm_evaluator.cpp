#include "monitor/alarm_evaluator.h"

#include <algorithm>

namespace fbg {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

AlarmEvaluator::AlarmEvaluator(const Tables& tables) : tables_(tables) {}

AlarmEvaluator::~AlarmEvaluator() = default;

void AlarmEvaluator::SetLimits(const AlarmLimits& limits) {
  std::lock_guard lock(setMutex_);
  auto next = std::make_unique<Published>();
  next->limits = limits;
  next->limits.Index();
  next->generation = nextGeneration_++;
  watching_.store(next->limits.watchedCount > 0, kRelaxed);
  published_.store(next.get(), std::memory_order_release);
  kept_.push_back(std::move(next));
  // The worker stores the generation it took only after it has stopped
  // using the one before: anything older than that is no one's.
  const uint64_t adopted = adopted_.load(std::memory_order_acquire);
  std::erase_if(kept_, [&](const std::unique_ptr<Published>& p) {
    return p->generation < adopted && p.get() != published_.load(kRelaxed);
  });
}

int64_t AlarmEvaluator::FrameTimeNs() const noexcept {
  const FrameTimes& times = tables_.frameTimes;
  return times.ReceivedAt(times.CurrentFrame()).value_or(FrameTimes::Now());
}

void AlarmEvaluator::Emit(const AlarmEvent* events, int n) noexcept {
  for (int i = 0; i < n; ++i) queue_.Push(events[i]);
}

void AlarmEvaluator::Adopt(const Published* next, int64_t timeNs) noexcept {
  static const SensorLimits kNone{};
  if (current_ != nullptr) {
    for (int i = 0; i < kSensorSlotCount; ++i) {
      const SensorLimits& before = current_->limits.sensors[static_cast<std::size_t>(i)];
      const SensorLimits& after = next ? next->limits.sensors[static_cast<std::size_t>(i)] : kNone;
      if (states_[i].level == AlarmLevel::None && !states_[i].waiting) continue;
      if (before == after) continue;
      AlarmEvent out[kMaxStepEvents];
      Emit(out, ClearAlarmLevels(states_[i], before, timeNs, i / kSensorsPerChannel,
                                 i % kSensorsPerChannel, out));
    }
  }
  current_ = next;
  adopted_.store(next ? next->generation : 0, std::memory_order_release);
}

void AlarmEvaluator::FrameDecoded() noexcept {
  const Published* next = published_.load(std::memory_order_acquire);
  if (next != current_) Adopt(next, FrameTimeNs());
  if (current_ == nullptr || current_->limits.watchedCount == 0) return;

  const uint64_t frame = tables_.frameTimes.CurrentFrame();
  const AlarmLimits& limits = current_->limits;
  const SensorTable& st = tables_.sensors;
  int64_t timeNs = -1;  // looked up once, when a sensor of this frame is watched
  for (int i = 0; i < limits.watchedCount; ++i) {
    const int k = limits.watched[static_cast<std::size_t>(i)];
    if (tables_.trend.NewestFrame(k) != frame) continue;
    const SensorLimits& l = limits.sensors[static_cast<std::size_t>(k)];
    const float v = l.quantity == AlarmQuantity::Wavelength
                        ? st.live[k].LastWavelength.load(kRelaxed)
                        : st.live[k].SensorValue.load(kRelaxed);
    if (timeNs < 0) timeNs = FrameTimeNs();
    AlarmEvent out[kMaxStepEvents];
    Emit(out, StepAlarmLevel(states_[k], l, v, timeNs, k / kSensorsPerChannel,
                             k % kSensorsPerChannel, out));
  }
}

void AlarmEvaluator::OfferJump(int channel, int sensor, float wavelength,
                               float threshold) noexcept {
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
