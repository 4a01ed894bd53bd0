#pragma once
// One sample of the readings of all sensors, as every consumer gets it (the
// CSV writer, the publisher): the time, channel presence, LastWavelength and
// SensorValue of all 960 slots.
//
// Threads: TakeSnapshot reads the live tables (relaxed atomics) while the
// receive worker may write them; a sample may mix two successive frames.

#include <cstdint>

#include "core/limits.h"
#include "core/tables.h"
#include "sample/sample_time.h"

namespace fbg {

struct RecordSample {
  RecordTime time;
  // Channel presence at the moment of sampling, so that a buffered row shows
  // the channels that had data then, even if the tables were reset since.
  uint8_t channelPresent[kChannelCount];
  float wavelength[kSensorSlotCount];  // LastWavelength, pm
  float value[kSensorSlotCount];       // SensorValue
};

// Copies channel presence, LastWavelength and SensorValue of all 960 slots.
void TakeSnapshot(const Tables& tables, const RecordTime& time, RecordSample& sample);

}  // namespace fbg
