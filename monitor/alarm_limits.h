#pragma once
// The limits of every sensor, as the six alarm sections of config.ini hold
// them: LOLO/LO/HI/HIHI (NaN: no limit), the hysteresis, the delay and the
// quantity watched. Read and written through a ConfigBatch (window thread or
// fbg-record's main thread), handed to the AlarmEvaluator whole.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/limits.h"
#include "core/result.h"
#include "settings/config_batch.h"

namespace fbg {

enum class AlarmQuantity : uint8_t { Value = 0, Wavelength = 1 };

inline constexpr float kNoLimit = std::numeric_limits<float>::quiet_NaN();

struct SensorLimits {
  float loLo = kNoLimit;
  float lo = kNoLimit;
  float hi = kNoLimit;
  float hiHi = kNoLimit;
  float hysteresis = 0.0f;  // same unit as the limits, >= 0
  int32_t delayMs = 0;      // >= 0
  AlarmQuantity quantity = AlarmQuantity::Value;

  bool Any() const {
    return !std::isnan(loLo) || !std::isnan(lo) || !std::isnan(hi) || !std::isnan(hiHi);
  }
  bool operator==(const SensorLimits& o) const;
};

struct AlarmLimits {
  std::array<SensorLimits, kSensorSlotCount> sensors{};

  // The slots that have at least one limit, ascending: what the evaluator
  // walks per frame, so a sensor without limits costs nothing. Call Index()
  // after changing sensors.
  std::array<int16_t, kSensorSlotCount> watched{};
  int watchedCount = 0;
  void Index();
};

// One value of an alarm section, strictly: blanks around it allowed, then a
// whole finite decimal number within the float range, nothing else. Empty
// text is no value (nullopt). "abc", "12x", "1e400", "nan" fail with the
// reason.
Result<std::optional<float>> ParseAlarmNumber(std::string_view text);

struct LoadedAlarmLimits {
  AlarmLimits limits;
  // One sentence per damaged value, naming file, section and key; that
  // value is then no limit (or the default).
  std::vector<std::string> problems;
};
LoadedAlarmLimits ReadAlarmLimits(const ConfigBatch& batch);

// Writes the six sections of the 30 sensors of one channel into the batch:
// a set value as "%f" (the delay and quantity as integers), an unset one as
// an empty value where the file has the key, and nothing where it has none,
// so a file without limits stays as it was. Call batch.Commit() afterwards.
Status WriteChannelAlarmLimits(ConfigBatch& batch, const AlarmLimits& limits, int channel);

}  // namespace fbg
