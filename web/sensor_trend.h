#pragma once
// The short history of one sensor the web view keeps: the last 10 minutes
// at one point per second (the last reading of each second) and the last
// minute as received, each in a ring of fixed size, so that a station's
// memory is bounded whatever its rate (the fast ring holds the last
// kFastTrendPoints readings: a minute up to 10 readings a second, less time
// above). Not thread-safe: the station model's lock guards it.

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fbg::web {

inline constexpr int64_t kSlowTrendSpanMs = 10 * 60 * 1000;
inline constexpr int64_t kFastTrendSpanMs = 60 * 1000;
inline constexpr size_t kSlowTrendPoints = 600;  // one a second for 10 minutes
inline constexpr size_t kFastTrendPoints = 600;  // 60 s at 10 readings a second

struct TrendPoint {
  int64_t timeMs = 0;
  float wavelength = 0.0f;
  float value = 0.0f;
};

// Points kept in 12 bytes: the time as milliseconds after the ring's base.
// A point the base cannot reach (the clock stepped by more than 24 days)
// starts the ring again from it.
template <size_t N>
class TrendRing {
 public:
  void Push(const TrendPoint& p) {
    if (count_ == 0 || !Fits(p.timeMs)) {
      count_ = 0;
      first_ = 0;
      base_ = p.timeMs;
    }
    points_[(first_ + count_) % N] = Stored(p);
    if (count_ < N) {
      ++count_;
    } else {
      first_ = (first_ + 1) % N;
    }
  }
  // The newest point becomes p (only when Size() > 0).
  void ReplaceBack(const TrendPoint& p) {
    if (!Fits(p.timeMs)) {
      Push(p);
      return;
    }
    points_[(first_ + count_ - 1) % N] = Stored(p);
  }
  size_t Size() const { return count_; }
  TrendPoint At(size_t i) const {
    const Point& q = points_[(first_ + i) % N];
    return {base_ + q.afterBaseMs, q.wavelength, q.value};
  }
  TrendPoint Back() const { return At(count_ - 1); }

 private:
  struct Point {
    int32_t afterBaseMs = 0;
    float wavelength = 0.0f;
    float value = 0.0f;
  };
  bool Fits(int64_t timeMs) const {
    const int64_t d = timeMs - base_;
    return d >= INT32_MIN && d <= INT32_MAX;
  }
  Point Stored(const TrendPoint& p) const {
    return {static_cast<int32_t>(p.timeMs - base_), p.wavelength, p.value};
  }

  std::array<Point, N> points_{};
  int64_t base_ = 0;
  size_t first_ = 0;
  size_t count_ = 0;
};

class SensorTrend {
 public:
  void Add(const TrendPoint& p);
  // [[t,wl,value],...] of the slow ring, within its span of the newest
  // point (the station's clock, which need not be ours).
  void AppendSlow(std::string& out) const;
  // The fast points after afterMs within their span of the newest; returns
  // the time of the newest written, or afterMs.
  int64_t AppendFast(std::string& out, int64_t afterMs) const;
  int64_t NewestMs() const;

 private:
  TrendRing<kSlowTrendPoints> slow_;
  TrendRing<kFastTrendPoints> fast_;
};

// A point as [t,wl,value], null for a number that is not finite.
void AppendTrendPoint(std::string& out, const TrendPoint& p);

}  // namespace fbg::web
