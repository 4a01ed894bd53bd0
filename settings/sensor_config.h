#pragma once
// The nine per-sensor sections of config.ini and the SensorTable fields of the
// same names. Window thread only. The fields are written whole (atomics); the
// receive worker may read a sensor's fields half old, half new meanwhile.

#include "core/tables.h"
#include "settings/config_batch.h"

namespace fbg {

// Reads FUNA, FUNB, FUNC, WL0, MinWL, MaxWL, TC, TCH, TCS of one sensor
// (channel 0..31, sensor 0..29) with default 0 into the table; TCH and TCS
// are cut toward zero. A sensor without keys gets zeros.
void LoadSensorConfig(const ConfigBatch& batch, SensorTable& table, int channel, int sensor);
// The same for all 960 sensors, channel by channel.
void LoadAllSensorConfig(const ConfigBatch& batch, SensorTable& table);

// Writes the nine fields of the 30 sensors of one channel (270 values), sensor
// by sensor, each in the order FUNA .. TCS with "%f" (TCH 3 -> 3.000000).
// Call batch.Commit() afterwards. Returns false when a write was refused.
bool WriteChannelSensorConfig(ConfigBatch& batch, const SensorTable& table, int channel);
// The same for all 32 channels (8,640 values).
bool WriteAllSensorConfig(ConfigBatch& batch, const SensorTable& table);

}  // namespace fbg
