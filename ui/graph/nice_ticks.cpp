/*
 * Picks round tick steps for value and time axes, and trims label texts whose fractions are all
 * zeros. NiceStep tries 1, 2 and 5 times each power of ten. NiceTimeStepNs tries sub-second
 * decades, then clock steps, then whole days through NiceStep.
 */
#include "ui/graph/nice_ticks.h"

#include <array>
#include <limits>

namespace fbg::ui {
namespace {

constexpr int64_t kNsPerMs = 1'000'000;
constexpr int64_t kNsPerSecond = 1'000 * kNsPerMs;
constexpr int64_t kNsPerMinute = 60 * kNsPerSecond;
constexpr int64_t kNsPerHour = 60 * kNsPerMinute;
constexpr int64_t kNsPerDay = 24 * kNsPerHour;

// From a second on, the steps a clock is read in.
constexpr std::array<int64_t, 17> kClockSteps = {
    kNsPerSecond,      2 * kNsPerSecond,  5 * kNsPerSecond, 10 * kNsPerSecond, 15 * kNsPerSecond,
    30 * kNsPerSecond, kNsPerMinute,      2 * kNsPerMinute, 5 * kNsPerMinute,  10 * kNsPerMinute,
    15 * kNsPerMinute, 30 * kNsPerMinute, kNsPerHour,       2 * kNsPerHour,    3 * kNsPerHour,
    6 * kNsPerHour,    12 * kNsPerHour,
};

// span / step <= maxSteps, without overflow.
bool Fits(int64_t span, int64_t step, int maxSteps) { return (span + step - 1) / step <= maxSteps; }

}  // namespace

int64_t NiceStep(int64_t span, int maxSteps) {
  if (span <= 0 || maxSteps < 1) return 1;
  // Example: span 12288 over 7 steps. Steps 1000 and below need more than 7 steps, 2000 needs
  // exactly 7, so the result is 2000.
  for (int64_t decade = 1;; decade *= 10) {
    for (const int64_t m : {1, 2, 5}) {
      if (Fits(span, m * decade, maxSteps)) return m * decade;
    }
    // Stops before the next decade could overflow. The span itself always takes one step, which
    // fits because span >= 1 and maxSteps >= 1.
    if (decade > std::numeric_limits<int64_t>::max() / 100) return span;
  }
}

int64_t NiceTimeStepNs(int64_t spanNs, int maxSteps) {
  if (spanNs <= 0 || maxSteps < 1) return kNsPerMs;
  for (int64_t decade = kNsPerMs; decade < kNsPerSecond; decade *= 10) {
    for (const int64_t m : {1, 2, 5}) {
      if (m * decade < kNsPerSecond && Fits(spanNs, m * decade, maxSteps)) return m * decade;
    }
  }
  for (const int64_t step : kClockSteps) {
    if (Fits(spanNs, step, maxSteps)) return step;
  }
  // Past 12 hours the span is counted in days rounded up: 20 days over 6 steps gives 5 days.
  return NiceStep((spanNs + kNsPerDay - 1) / kNsPerDay, maxSteps) * kNsPerDay;
}

int64_t FirstMultipleFrom(int64_t value, int64_t step) {
  // Truncation already rounds negatives up (-7 / 5 gives -1, so -5). Positive non-multiples need
  // one more: 7 with step 5 gives 10.
  int64_t q = value / step;  // toward zero
  if (q * step < value) ++q;
  return q * step;
}

std::string_view WithoutZeroFraction(std::string_view text) {
  const size_t point = text.find('.');
  // Without a point only "-0" changes, becoming "0".
  if (point == std::string_view::npos) return text == "-0" ? text.substr(1) : text;
  // An empty fraction counts as zeros, so "12." gives "12".
  if (text.find_first_not_of('0', point + 1) != std::string_view::npos) return text;
  const std::string_view whole = text.substr(0, point);
  return whole == "-0" ? whole.substr(1) : whole;
}

// Texts without a point count as whole, and an empty span gives true.
bool EveryFractionZero(std::span<const std::string_view> texts) {
  for (const std::string_view t : texts) {
    const size_t point = t.find('.');
    if (point != std::string_view::npos &&
        t.find_first_not_of('0', point + 1) != std::string_view::npos)
      return false;
  }
  return true;
}

}  // namespace fbg::ui
