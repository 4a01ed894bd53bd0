#pragma once
// Local wall-clock time to the second, as the change log writes it.

#include <functional>

namespace fbg {

struct LocalTime {
  int year = 0;    // e.g. 2024
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..60
};

// Now, in the process's time zone (localtime_r). Any thread.
LocalTime CurrentLocalTime();

// Where the change log takes its time from; tests give a fixed clock.
using LocalClock = std::function<LocalTime()>;

}  // namespace fbg
