#pragma once
// What the simulator sent, as the station's own core reads it: the capture
// file (the exact bytes that went out) is decoded on a fresh set of tables,
// and every wavelength the core assigns to a sensor slot is kept in arrival
// order. The recording and the change log are checked against these values.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/decode_context.h"
#include "core/limits.h"
#include "core/tables.h"

namespace fbg::e2e {

class SentWavelengths final : public PeakObserver {
 public:
  SentWavelengths(const std::string& capture, ProtocolVersionId protocol);

  // Wavelengths (pm) assigned to the slot, oldest first.
  const std::vector<float>& Of(int slot) const { return bySlot_[slot]; }
  // True when w is exactly one of the values assigned to the slot.
  bool Holds(int slot, float w) const { return sets_[slot].count(w) != 0; }
  uint64_t Frames() const { return frames_; }

  void CheckJump(int channel, int sensor, bool hasStep, float step) override;

 private:
  std::unique_ptr<Tables> tables_;
  std::vector<std::vector<float>> bySlot_;
  std::vector<std::unordered_set<float>> sets_;
  uint64_t frames_ = 0;
};

}  // namespace fbg::e2e
