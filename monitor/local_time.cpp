/*
 * Converts the system clock to local time with localtime_r; when that fails, it returns a
 * LocalTime with every field zero.
 */
#include "monitor/local_time.h"

#include <chrono>
#include <ctime>

namespace fbg {

LocalTime CurrentLocalTime() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  if (::localtime_r(&now, &tm) == nullptr) return LocalTime{};
  constexpr int kTmYearBase = 1900;
  return LocalTime{
      tm.tm_year + kTmYearBase, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace fbg
