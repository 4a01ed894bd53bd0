#pragma once
// The short history of one sensor the web view keeps: the last 10 minutes
// at one point per second (the last reading of each second) and the last
// minute as received, each in a ring of fixed size, so that a station's
// memory is bounded whatever its rate (the fast ring holds the last
// kFastTrendPoints readings: a minute up to 10 readings a second, less time
// above). Not thread-safe: the station model's lock guards it.

#include <array>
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

template <size_t N>
class TrendRing {
 public:
  void Push(const TrendPoint& p) {
    points_[(first_ + count_) % N] = p;
    if (count_ < N) {
      ++count_;
    } else {
      first_ = (first_ + 1) % N;
    }
  }
  size_t Size() const { return count_; }
  const TrendPoint& At(size_t i) const { return points_[(first_ + i) % N]; }
  TrendPoint& Back() { return points_[(first_ + count_ - 1) % N]; }

 private:
  std::array<TrendPoint, N> points_{};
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
