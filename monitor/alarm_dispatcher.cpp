/*
 * Runs a thread that drains the alarm event queue, keeps per-sensor watch state and the sorted
 * list of raised levels, and passes every event and every changed list to the sinks. Raise and
 * Clear update the watch, the list (under activeMutex_), the counters and the sensor's severity.
 * CheckStale derives STALE levels from the trend's newest frame every 100 ms. Run alternates
 * draining and stale checks with a timed wait that Wake or Stop cut short, and drains once more
 * after the stop request.
 */
#include "monitor/alarm_dispatcher.h"

#include <algorithm>
#include <tuple>

#include "core/thread_name.h"

namespace fbg {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kStaleCheckPeriod = std::chrono::milliseconds(100);

// The sort key of active_: channel, then sensor, then level.
bool Before(const ActiveAlarm& a, const ActiveAlarm& b) {
  return std::tuple(a.channel, a.sensor, a.level) < std::tuple(b.channel, b.sensor, b.level);
}

}  // namespace

AlarmDispatcher::AlarmDispatcher(const Tables& tables, AlarmEventQueue& queue,
                                 std::vector<AlarmEventSink*> sinks,
                                 std::chrono::milliseconds staleAfter)
    : tables_(tables), queue_(queue), sinks_(std::move(sinks)), staleAfter_(staleAfter) {}

AlarmDispatcher::~AlarmDispatcher() { Stop(); }

void AlarmDispatcher::Start() {
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void AlarmDispatcher::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  wake_.notify_all();
  thread_.join();
}

void AlarmDispatcher::Run(std::stop_token stop) {
  NameThisThread(kAlarmThreadName);
  lastChangeNs_ = FrameTimes::Now();
  // The list as it starts, empty: it replaces whatever an earlier run left
  // (the retained state on the broker).
  AnnounceState();
  // Starting at now makes the first pass run a stale check at once.
  auto nextStaleCheck = std::chrono::steady_clock::now();
  while (!stop.stop_requested()) {
    bool changed = Drain();
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextStaleCheck) {
      nextStaleCheck = now + kStaleCheckPeriod;
      // CheckStale is called first so an earlier change cannot short-circuit it away.
      changed = CheckStale(now) || changed;
    }
    if (changed) AnnounceState();
    std::unique_lock lock(wakeMutex_);
    // The predicate makes a Wake that came before this wait return at once instead of being lost.
    wake_.wait_for(lock, stop, Idle() ? kIdlePollPeriod : kPollPeriod,
                   [this] { return wakeRequested_; });
    wakeRequested_ = false;
  }
  // Hands on events queued after the last wait, so none is left behind at shutdown.
  if (Drain()) AnnounceState();
}

void AlarmDispatcher::SetWatching(bool watching) {
  watching_.store(watching, kRelaxed);
  Wake();
}

void AlarmDispatcher::Wake() {
  {
    std::lock_guard lock(wakeMutex_);
    wakeRequested_ = true;
  }
  wake_.notify_all();
}

bool AlarmDispatcher::Idle() const {
  // A raised level still needs its STALE check, and clears may be on their
  // way (limits removed).
  const bool raised = raised_.load(kRelaxed) != cleared_.load(kRelaxed);
  return !watching_.load(kRelaxed) && tables_.modes.JumpMonitorOn.load(kRelaxed) == 0 && !raised;
}

bool AlarmDispatcher::Drain() {
  bool changed = false;
  AlarmEvent e;
  while (queue_.Pop(&e)) {
    Handle(e);
    // Jump events are delivered but leave the list alone, so only Raised and Cleared ask for a new
    // announcement.
    changed = changed || e.state != AlarmState::Event;
  }
  return changed;
}

void AlarmDispatcher::Deliver(const AlarmEvent& e) {
  for (AlarmEventSink* sink : sinks_) sink->AlarmEventHappened(e);
}

void AlarmDispatcher::Handle(const AlarmEvent& e) {
  // Out-of-range events are dropped before any counting or delivery, which keeps the watch_ index
  // in range.
  if (e.channel < 0 || e.channel >= kChannelCount || e.sensor < 0 ||
      e.sensor >= kSensorsPerChannel) {
    return;
  }
  switch (e.state) {
    case AlarmState::Event:
      jumps_.fetch_add(1, kRelaxed);
      Deliver(e);
      return;
    case AlarmState::Raised:
      Raise(e);
      Deliver(e);
      return;
    case AlarmState::Cleared:
      Clear(e);
      Deliver(e);
      // A sensor with no level left has nothing to be stale about.
      if (e.level != AlarmLevel::Stale) {
        Watch& w = watch_[SensorIndex(e.channel, e.sensor)];
        if (w.levelsRaised == 0 && w.stale) {
          AlarmEvent s = e;
          s.level = AlarmLevel::Stale;
          s.limit = kNoLimit;
          Clear(s);
          Deliver(s);
        }
      }
      return;
  }
}

void AlarmDispatcher::Raise(const AlarmEvent& e) {
  const int k = SensorIndex(e.channel, e.sensor);
  Watch& w = watch_[k];
  if (e.level == AlarmLevel::Stale) {
    w.stale = true;
  } else if (w.levelsRaised++ == 0) {
    w.lastFrame = tables_.trend.NewestFrame(k);
    w.lastChange = std::chrono::steady_clock::now();
  }
  const ActiveAlarm a{e.channel, e.sensor, e.level, e.timeNs};
  {
    std::lock_guard lock(activeMutex_);
    // upper_bound keeps the list sorted and puts an equal key after the existing ones.
    active_.insert(std::upper_bound(active_.begin(), active_.end(), a, Before), a);
  }
  raised_.fetch_add(1, kRelaxed);
  lastChangeNs_ = e.timeNs;
  UpdateSeverity(k);
}

void AlarmDispatcher::Clear(const AlarmEvent& e) {
  const int k = SensorIndex(e.channel, e.sensor);
  Watch& w = watch_[k];
  if (e.level == AlarmLevel::Stale) {
    w.stale = false;
  } else if (w.levelsRaised > 0) {
    --w.levelsRaised;
  }
  {
    std::lock_guard lock(activeMutex_);
    // Removes every entry with this channel, sensor and level, duplicates included.
    std::erase_if(active_, [&](const ActiveAlarm& a) {
      return a.channel == e.channel && a.sensor == e.sensor && a.level == e.level;
    });
  }
  cleared_.fetch_add(1, kRelaxed);
  lastChangeNs_ = e.timeNs;
  UpdateSeverity(k);
}

bool AlarmDispatcher::CheckStale(std::chrono::steady_clock::time_point now) {
  bool changed = false;
  for (int k = 0; k < kSensorSlotCount; ++k) {
    Watch& w = watch_[k];
    // Only sensors with a non-STALE level are watched for silence.
    if (w.levelsRaised == 0) continue;
    const uint64_t frame = tables_.trend.NewestFrame(k);
    AlarmEvent e;
    e.channel = static_cast<int16_t>(k / kSensorsPerChannel);
    e.sensor = static_cast<int16_t>(k % kSensorsPerChannel);
    e.level = AlarmLevel::Stale;
    e.value = kNoLimit;
    e.limit = kNoLimit;
    // A new frame means the sensor read again: the clock restarts, and a raised STALE clears.
    if (frame != w.lastFrame) {
      w.lastFrame = frame;
      w.lastChange = now;
      if (!w.stale) continue;
      e.state = AlarmState::Cleared;
      e.timeNs = FrameTimes::Now();
      Clear(e);
    } else if (!w.stale && now - w.lastChange >= staleAfter_) {
      e.state = AlarmState::Raised;
      e.timeNs = FrameTimes::Now();
      Raise(e);
    } else {
      continue;
    }
    Deliver(e);
    changed = true;
  }
  return changed;
}

void AlarmDispatcher::UpdateSeverity(int slot) {
  const auto channel = static_cast<int16_t>(slot / kSensorsPerChannel);
  const auto sensor = static_cast<int16_t>(slot % kSensorsPerChannel);
  uint8_t severity = 0;
  // The lock is held for the whole scan, because Active and GetCounts read active_ from other
  // threads.
  std::lock_guard lock(activeMutex_);
  for (const ActiveAlarm& a : active_) {
    if (a.channel != channel || a.sensor != sensor) continue;
    // Alarms count 2 and warnings 1. The highest of the sensor's entries wins, and 0 remains when
    // it has none.
    severity = std::max<uint8_t>(severity, IsAlarmLevel(a.level) ? 2 : 1);
  }
  severity_[slot].store(severity, kRelaxed);
}

void AlarmDispatcher::AnnounceState() {
  // Active copies the list under the lock, so the sinks run without holding activeMutex_.
  const std::vector<ActiveAlarm> active = Active();
  for (AlarmEventSink* sink : sinks_) sink->AlarmStateChanged(active, lastChangeNs_);
}

AlarmDispatcher::Counts AlarmDispatcher::GetCounts() const {
  Counts c;
  c.raised = raised_.load(kRelaxed);
  c.cleared = cleared_.load(kRelaxed);
  c.jumps = jumps_.load(kRelaxed);
  c.dropped = queue_.Dropped();
  std::lock_guard lock(activeMutex_);
  for (const ActiveAlarm& a : active_) {
    if (IsAlarmLevel(a.level)) {
      ++c.activeAlarms;
    } else {
      ++c.activeWarnings;
    }
  }
  return c;
}

std::vector<ActiveAlarm> AlarmDispatcher::Active() const {
  std::lock_guard lock(activeMutex_);
  return active_;
}

}  // namespace fbg
