#pragma once
// The highest rate at which a run loses nothing, found by a ladder that goes
// on until it loses: the rate doubles from a start until a run loses, then
// the step between the last lossless and the first lossy rate is halved
// until it is below a resolution. A fixed list of rates would report its own
// top as the figure whenever every rate on it held.
//
// A run that asks for more than the sender can send stops the ladder: the
// figure is then the sender's, and says so (senderBound).

#include <cmath>
#include <functional>

namespace fbg::bench {

struct LadderRun {
  bool lossless = false;
  double achievedRate = 0.0;  // what the sender reached, frames/s
};

struct LadderResult {
  double rate = 0.0;          // highest rate asked for that was lossless (0: none)
  double achievedRate = 0.0;  // what the sender reached at that rate
  bool senderBound = false;   // the sender, not the receiver, ended the ladder
  double lossyRate = 0.0;     // lowest rate seen to lose (0: none, sender-bound)
};

// A run below this share of the rate asked for means the sender is the limit.
inline constexpr double kSenderBoundShare = 0.9;

// run(rate) measures one rate (printing its own figures); a lossy run is
// repeated once, as a busy moment on a shared machine can cost frames.
// Rates are rounded to whole multiples of resolution.
inline LadderResult HighestLosslessRate(double start, double resolution,
                                        const std::function<LadderRun(double)>& run) {
  const auto measure = [&](double rate) {
    LadderRun r = run(rate);
    if (!r.lossless) r = run(rate);
    return r;
  };
  LadderResult best;
  double lossy = 0.0;
  for (double rate = start;; rate *= 2) {
    const LadderRun r = measure(rate);
    if (!r.lossless) {
      lossy = rate;
      break;
    }
    best = {rate, r.achievedRate, false, 0.0};
    if (r.achievedRate < kSenderBoundShare * rate) {
      best.senderBound = true;
      return best;
    }
  }
  while (lossy - best.rate > resolution) {
    const double mid = std::round((best.rate + lossy) / 2 / resolution) * resolution;
    if (mid <= best.rate || mid >= lossy) break;
    const LadderRun r = measure(mid);
    if (r.lossless) {
      best = {mid, r.achievedRate, r.achievedRate < kSenderBoundShare * mid, 0.0};
      if (best.senderBound) break;
    } else {
      lossy = mid;
    }
  }
  best.lossyRate = lossy;
  return best;
}

}  // namespace fbg::bench
