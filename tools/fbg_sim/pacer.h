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
  static constexpr std::chrono::milliseconds kMaxCatchUp{1000};
  // The last part of every wait is spun, as a sleep may wake a little late
  // (the process asks for a timer slack of 1 ns, so it is a few µs).
  static constexpr std::chrono::microseconds kSpin{20};
  // Below this frame interval, waking (or spinning) for every frame would
  // cost a core: the frames go out in bursts, once per kBurstTick, each at
  // most one tick late. The average rate stays exact. The tick is short so a
  // burst stays small next to a receiver's socket buffer (100 kHz of 32 x 30
  // frames: 20 frames, 40 kB).
  static constexpr std::chrono::microseconds kBurstBelow{200};
  static constexpr std::chrono::microseconds kBurstTick{200};

  Pacer(double rateHz, Clock::time_point start) : rate_(rateHz), base_(start) {}

  bool Paced() const { return rate_ > 0.0; }
  bool Bursts() const {
    return Paced() && 1.0 / rate_ < std::chrono::duration<double>(kBurstBelow).count();
  }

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
