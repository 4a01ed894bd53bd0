#pragma once
// Where the axes put their labelled ticks: at round values a person reads at
// a glance (1, 2 or 5 times a power of ten; whole seconds, minutes or hours
// on a time axis), and label texts without a fraction that says nothing.
// Pure arithmetic without Qt, any thread.

#include <cstdint>
#include <span>
#include <string_view>

namespace fbg::ui {

// The smallest step of 1, 2 or 5 times a power of ten (1 at least) with
// which span takes at most maxSteps steps: 12288 over 6 steps gives 2000.
// span <= 0 or maxSteps < 1 gives 1.
int64_t NiceStep(int64_t span, int maxSteps);

// The smallest round step of time, in nanoseconds, with which spanNs takes
// at most maxSteps steps: 1, 2 or 5 times a power of ten below a second;
// 1, 2, 5, 10, 15 or 30 seconds or minutes; 1, 2, 3, 6 or 12 hours; then
// whole days. spanNs <= 0 or maxSteps < 1 gives one millisecond.
int64_t NiceTimeStepNs(int64_t spanNs, int maxSteps);

// The least multiple of step at or above value (step > 0), also for
// negative values: FirstMultipleFrom(-7, 5) is -5.
int64_t FirstMultipleFrom(int64_t value, int64_t step);

// True when every text is a number whose fraction is all zeros ("12.00",
// "-3.0") or has none: the axis then shows the labels as whole numbers.
bool EveryFractionZero(std::span<const std::string_view> texts);

// The text without a fraction of zeros: "12.00" gives "12", "-0.00" gives
// "0", "12.50" stays.
std::string_view WithoutZeroFraction(std::string_view text);

}  // namespace fbg::ui
