#pragma once
// Frame pacing on absolute deadlines: frame n is due at start + n / rate, so
// sleeping late once does not slow the whole run down. A run that falls far
// behind (the machine stalled) starts a new schedule instead of bursting.

#include <chrono>
#include <cstdint>

namespace fbg::sim {

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;
  // The longest lag that is made up by sending faster.
  static constexpr std::chrono::milliseconds kMaxCatchUp{100};
  // The last part of every wait is spun: sleeps overshoot by tens of µs.
  static constexpr std::chrono::microseconds kSpin{150};

  Pacer(double rateHz, Clock::time_point start) : rate_(rateHz), base_(start) {}

  bool Paced() const { return rate_ > 0.0; }

  // When frame n (counted from 0) is due.
  Clock::time_point Due(uint64_t n, Clock::time_point now) {
    Clock::time_point due = At(n);
    if (now - due > kMaxCatchUp) {
      base_ = now;
      baseFrame_ = n;
      due = now;
    }
    return due;
  }

 private:
  Clock::time_point At(uint64_t n) const {
    const double s = static_cast<double>(n - baseFrame_) / rate_;
    return base_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  }

  double rate_;
  Clock::time_point base_;
  uint64_t baseFrame_ = 0;
};

}  // namespace fbg::sim
