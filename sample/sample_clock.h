#pragma once
// Keeps the sampling period against absolute deadlines: deadline k is the
// start plus k periods, so neither the time a sample takes nor a late wake-up
// shifts the ones after it. The clock sleeps until shortly before a deadline
// and spins only the last stretch, which holds rates up to 10 kHz without
// burning a whole core at low rates.
//
// Threads: one object per sampler thread. The stop flag may be cleared from
// any thread; a wait returns within kStopCheckInterval once it is.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace fbg {

using SampleTimePoint = std::chrono::steady_clock::time_point;

// Whole microseconds of 1,000,000 / rate, truncated; rate must be above 0. A
// rate above 1 MHz gives 0 (sample as fast as possible); very low rates are
// capped at kMaxSamplePeriod.
std::chrono::microseconds SamplePeriod(float rate);

inline constexpr std::chrono::microseconds kMaxSamplePeriod{std::chrono::hours(24 * 365)};
// Below this much time to the deadline the clock spins instead of sleeping:
// a sleeping thread wakes some tens of microseconds late, more on a busy
// machine. Short periods spin at most half of each period, so that at 10 kHz
// the sampler still leaves the writer (and the disk's kernel threads) some
// of its core.
inline constexpr std::chrono::microseconds kSpinMargin{200};
// Longest single sleep, so that a stop is noticed at low rates.
inline constexpr std::chrono::milliseconds kStopCheckInterval{10};

class SampleClock {
 public:
  explicit SampleClock(std::chrono::microseconds period)
      : period_(period), spinMargin_(std::min(kSpinMargin, period / 2)) {}

  // Makes `now` the deadline of the next sample (at start and after a pause).
  void Restart(SampleTimePoint now) { next_ = now; }

  // Call after each sample: advances the deadline by one period and waits
  // for it. If the sample came so late that whole periods went by, those
  // deadlines are skipped (counted in MissedDeadlines) and the next sample is
  // taken at once, keeping the phase of the grid. Returns false, early, when
  // `running` became 0.
  bool WaitNext(const std::atomic<int32_t>& running);

  std::chrono::microseconds Period() const { return period_; }
  uint64_t MissedDeadlines() const { return missed_; }

  // Lets the calling thread's sleeps end closer to their deadline (Linux
  // rounds sleeps up by a timer slack of 50 us by default).
  static void TightenTimerSlack();

 private:
  std::chrono::microseconds period_;
  std::chrono::microseconds spinMargin_;
  SampleTimePoint next_{};
  uint64_t missed_ = 0;
};

// Sleeps until t, in steps of at most kStopCheckInterval; false when
// `running` became 0 first.
bool SleepUntil(SampleTimePoint t, const std::atomic<int32_t>& running);

}  // namespace fbg
