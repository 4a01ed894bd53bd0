#pragma once
// Fixed sizes of the measurement tables. Every table is sized once for the
// largest device, so nothing is allocated or resized while frames arrive.

#include <cstdint>

namespace fbg {

inline constexpr int kChannelCount = 32;
inline constexpr int kSensorsPerChannel = 30;
inline constexpr int kSensorSlotCount = kChannelCount * kSensorsPerChannel;  // 960

// Samples of one history row (3 x 4096). TrendDivisor shortens the part in use.
inline constexpr int kTrendRowCapacity = 12288;

// The values TrendDivisor may take, by position of the refresh-speed box.
inline constexpr uint32_t kTrendDivisors[] = {1, 2, 4, 8, 16};
inline constexpr uint32_t kDefaultTrendDivisor = 16;

inline constexpr int kReceiveBufferSize = 13312;  // 13 x 1024

inline constexpr int kDefaultJumpThreshold = 500;  // pm

constexpr int SensorIndex(int channel, int sensor) { return channel * kSensorsPerChannel + sensor; }

// Samples in use per history row for a divisor (unsigned division, as the
// divisor is never 0).
constexpr int TrendRowLength(uint32_t divisor) {
  return static_cast<int>(static_cast<uint32_t>(kTrendRowCapacity) / divisor);
}

}  // namespace fbg
