#pragma once
// The wavelength windows of one channel's sensors, taken from the tables once
// per channel of a frame, so matching a peak is a few vector compares instead
// of up to 60 table reads. A window edited meanwhile takes effect with the
// next frame.

#include <cstdint>

#include "core/tables.h"

namespace fbg {

class ChannelWindows {
 public:
  void Load(const Tables& t, int channel);

  // The first sensor (0..29) whose window holds x, both edges included, or -1.
  // A window with either edge 0 holds nothing.
  int FirstHolding(float x) const;

 private:
  static constexpr int kLanes = 32;  // 30 sensors, padded for 4-wide compares
  alignas(16) float lo_[kLanes];
  alignas(16) float hi_[kLanes];
  uint32_t defined_ = 0;  // bit i: sensor i has both edges
};

}  // namespace fbg
