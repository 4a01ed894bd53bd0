/*
 * Runs the level state machine of one sensor. Wanted picks the most severe level a reading calls
 * for, widening each level already held by the hysteresis. StepAlarmLevel times how long another
 * level has been wanted, then calls Change once delayMs has passed. Change compares the nested
 * level sets before and after and writes the cleared events, then the raised ones.
 * ClearAlarmLevels goes to None at once, with no delay.
 */
#include "monitor/alarm_levels.h"

#include <cmath>

namespace fbg {
namespace {

constexpr int64_t kNsPerMs = 1'000'000;

// Holds at most two levels: the one named, and the lesser one on the same side when that limit is
// set.
struct LevelSet {
  AlarmLevel levels[2] = {};  // least severe first
  int count = 0;
};

float LimitOf(const SensorLimits& l, AlarmLevel level) {
  switch (level) {
    case AlarmLevel::Lo:
      return l.lo;
    case AlarmLevel::LoLo:
      return l.loLo;
    case AlarmLevel::Hi:
      return l.hi;
    case AlarmLevel::HiHi:
      return l.hiHi;
    default:
      // None, Jump and any other level have no limit, which gives NaN.
      return kNoLimit;
  }
}

// The levels raised while `level` is the most severe one.
LevelSet RaisedWith(const SensorLimits& l, AlarmLevel level) {
  LevelSet set;
  // If hi is unset, HiHi alone is raised: {HiHi}.
  if (level == AlarmLevel::HiHi && !std::isnan(l.hi)) set.levels[set.count++] = AlarmLevel::Hi;
  if (level == AlarmLevel::LoLo && !std::isnan(l.lo)) set.levels[set.count++] = AlarmLevel::Lo;
  if (level != AlarmLevel::None) set.levels[set.count++] = level;
  return set;
}

bool Contains(const LevelSet& set, AlarmLevel level) {
  for (int i = 0; i < set.count; ++i) {
    if (set.levels[i] == level) return true;
  }
  return false;
}

AlarmLevel Wanted(const SensorLimits& l, const LevelSet& held, float v) {
  const float h = l.hysteresis;
  const auto above = [&](float limit, AlarmLevel level) {
    return !std::isnan(limit) && v > (Contains(held, level) ? limit - h : limit);
  };
  const auto below = [&](float limit, AlarmLevel level) {
    return !std::isnan(limit) && v < (Contains(held, level) ? limit + h : limit);
  };
  if (above(l.hiHi, AlarmLevel::HiHi)) return AlarmLevel::HiHi;
  if (above(l.hi, AlarmLevel::Hi)) return AlarmLevel::Hi;
  if (below(l.loLo, AlarmLevel::LoLo)) return AlarmLevel::LoLo;
  if (below(l.lo, AlarmLevel::Lo)) return AlarmLevel::Lo;
  return AlarmLevel::None;
}

AlarmEvent MakeEvent(int channel, int sensor, AlarmLevel level, AlarmState state, float value,
                     float limit, int64_t timeNs) {
  AlarmEvent e;
  e.timeNs = timeNs;
  e.channel = static_cast<int16_t>(channel);
  e.sensor = static_cast<int16_t>(sensor);
  e.level = level;
  e.state = state;
  e.value = value;
  e.limit = limit;
  return e;
}

int Change(SensorAlarmState& state, const SensorLimits& l, AlarmLevel to, float v, int64_t timeNs,
           int channel, int sensor, AlarmEvent (&out)[kMaxStepEvents]) {
  // HiHi to Hi gives {Hi,HiHi} to {Hi}, which clears only HiHi. None to HiHi raises Hi, then HiHi.
  // Lo to Hi clears Lo and raises Hi, and Lo to HiHi writes the most, 1 + 2.
  const LevelSet from = RaisedWith(l, state.level);
  const LevelSet next = RaisedWith(l, to);
  int n = 0;
  // Walked backwards so the most severe level is cleared first.
  for (int i = from.count - 1; i >= 0; --i) {
    if (!Contains(next, from.levels[i])) {
      out[n++] = MakeEvent(channel, sensor, from.levels[i], AlarmState::Cleared, v,
                           LimitOf(l, from.levels[i]), timeNs);
    }
  }
  for (int i = 0; i < next.count; ++i) {
    if (!Contains(from, next.levels[i])) {
      out[n++] = MakeEvent(channel, sensor, next.levels[i], AlarmState::Raised, v,
                           LimitOf(l, next.levels[i]), timeNs);
    }
  }
  state.level = to;
  state.waiting = false;
  return n;
}

}  // namespace

int StepAlarmLevel(SensorAlarmState& state, const SensorLimits& limits, float v, int64_t timeNs,
                   int channel, int sensor, AlarmEvent (&out)[kMaxStepEvents]) {
  // Returns before touching `waiting`, so a NaN neither breaks nor restarts a delay.
  if (std::isnan(v)) return 0;
  const AlarmLevel wanted = Wanted(limits, RaisedWith(limits, state.level), v);
  // A reading that wants the present level ends the wait; the next excursion times again from its
  // own start.
  if (wanted == state.level) {
    state.waiting = false;
    return 0;
  }
  // The start is set only when waiting begins, so a wanted level that moves from Hi to HiHi keeps
  // the first start.
  if (!state.waiting) {
    state.waiting = true;
    state.waitingSinceNs = timeNs;
  }
  // Widened before multiplying: 86,400,000 ms times 1,000,000 needs 64 bits. With delayMs 500, a
  // reading 0.4 s after the start returns 0, and one at 0.5 s changes. A delay of 0 changes at
  // once.
  if (timeNs - state.waitingSinceNs < static_cast<int64_t>(limits.delayMs) * kNsPerMs) return 0;
  return Change(state, limits, wanted, v, timeNs, channel, sensor, out);
}

int ClearAlarmLevels(SensorAlarmState& state, const SensorLimits& oldLimits, int64_t timeNs,
                     int channel, int sensor, AlarmEvent (&out)[kMaxStepEvents]) {
  // The reading is NaN, so the events carry no value.
  return Change(state, oldLimits, AlarmLevel::None, kNoLimit, timeNs, channel, sensor, out);
}

}  // namespace fbg
