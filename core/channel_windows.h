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

  // The same, trying sensor `likely` (any int) first: peaks usually arrive in
  // their sensors' order. That shortcut is taken only when the windows that
  // can hold anything rise with the sensor number without overlapping, so no
  // earlier window can hold x too and the answer is the same.
  int FirstHolding(float x, int likely) const {
    if (ordered_ && static_cast<unsigned>(likely) < static_cast<unsigned>(kSensorsPerChannel) &&
        ((defined_ >> likely) & 1u) != 0 && lo_[likely] <= x && x <= hi_[likely]) {
      return likely;
    }
    return FirstHolding(x);
  }

 private:
  static constexpr int kLanes = 32;  // 30 sensors, padded for 4-wide compares
  // One more group of lanes, 0, so each sensor's lower edge can be compared
  // with the next one's in groups of four.
  alignas(16) float lo_[kLanes + 4];
  alignas(16) float hi_[kLanes];
  uint32_t defined_ = 0;  // bit i: sensor i has both edges
  // Every window holding anything ends below the next such window's start.
  bool ordered_ = false;
};

}  // namespace fbg
