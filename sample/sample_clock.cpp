/*
 * Implements the sampler's deadline clock. SamplePeriod turns a rate into whole microseconds, and
 * SleepUntil sleeps in bounded absolute steps, checking the stop flag between them. WaitNext
 * advances the deadline, skips whole missed periods, sleeps up to the spin margin and spins the
 * rest.
 */
#include "sample/sample_clock.h"

#include <time.h>

#include <cerrno>
#include <cmath>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace fbg {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

constexpr double kMicrosPerSecond = 1e6;
constexpr long kNanosPerSecond = 1000000000L;
constexpr unsigned long kTimerSlackNanos = 1;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// steady_clock is CLOCK_MONOTONIC on Linux, so its time points can be handed
// to clock_nanosleep as absolute deadlines.
void SleepAbsolute(SampleTimePoint t) {
  const auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns / kNanosPerSecond);
  ts.tv_nsec = static_cast<long>(ns % kNanosPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

bool Running(const std::atomic<int32_t>& running) {
  return running.load(std::memory_order_acquire) == 1;
}

}  // namespace

microseconds SamplePeriod(float rate) {
  const double period = kMicrosPerSecond / static_cast<double>(rate);
  // The negated test also sends NaN or infinite periods (a rate of 0 gives infinity) to the cap.
  // For example, rate 3 gives 333333.33, floored to 333333 us.
  if (!(period < static_cast<double>(kMaxSamplePeriod.count()))) return kMaxSamplePeriod;
  return microseconds(static_cast<int64_t>(std::floor(period)));
}

bool SleepUntil(SampleTimePoint t, const std::atomic<int32_t>& running) {
  for (;;) {
    if (!Running(running)) return false;
    const auto now = Clock::now();
    if (now >= t) return true;
    SleepAbsolute(t - now > kStopCheckInterval ? now + kStopCheckInterval : t);
  }
}

bool SampleClock::WaitNext(const std::atomic<int32_t>& running) {
  next_ += period_;
  auto now = Clock::now();
  // The period check keeps a zero period from dividing by zero. For example, with a period of 100
  // us and now 350 us past next_, behind is 3. missed_ then grows by 3 and next_ moves 300 us on,
  // which is still 50 us in the past, so the next sample is taken at once.
  if (period_.count() > 0 && now - next_ >= period_) {
    const auto behind = (now - next_) / period_;
    missed_ += static_cast<uint64_t>(behind);
    next_ += behind * period_;
  }
  if (now < next_ - spinMargin_ && !SleepUntil(next_ - spinMargin_, running)) return false;
  while (Clock::now() < next_) CpuRelax();
  return Running(running);
}

void SampleClock::TightenTimerSlack() {
#if defined(__linux__)
  prctl(PR_SET_TIMERSLACK, kTimerSlackNanos, 0, 0, 0);
#endif
}

}  // namespace fbg
