/*
 * Fills a RecordSample from the live tables: the time, then each channel's presence and each
 * slot's wavelength and value, by separate relaxed loads.
 */
#include "sample/record_sample.h"

namespace fbg {

void TakeSnapshot(const Tables& tables, const RecordTime& time, RecordSample& sample) {
  constexpr auto kRelaxed = std::memory_order_relaxed;
  sample.time = time;
  for (int c = 0; c < kChannelCount; ++c) {
    sample.channelPresent[c] = tables.ChannelPresent[c].load(kRelaxed);
  }
  const SensorTable& s = tables.sensors;
  for (int k = 0; k < kSensorSlotCount; ++k) {
    sample.wavelength[k] = s.LastWavelength[k].load(kRelaxed);
    sample.value[k] = s.SensorValue[k].load(kRelaxed);
  }
}

}  // namespace fbg
