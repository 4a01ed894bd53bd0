#pragma once
// The parameter page's side of the SensorTable and config.ini: one field of
// one sensor in and out of the table, the clearing of every sensor, and the
// saving of a channel or of all channels in one update of the file.
//
// Threads: window thread. The fields are atomics written whole; the receive
// worker may meanwhile see a sensor with some fields old and some new.

#include <string>

#include "core/tables.h"
#include "ui/param_dialog/param_columns.h"

namespace fbg::ui::param {

// The field of sensor slot (0..959); TCH and TCS widened to double.
double FieldValue(const SensorTable& table, SensorField field, int slot);

// Stores value into the field of slot; TCH and TCS are cut toward zero
// (2.9 -> 2), saturating at the int range, NaN as 0.
void StoreField(SensorTable& table, SensorField field, int slot, float value);

// Every sensor of every channel: FUNA, FUNB, FUNC, MinWL, MaxWL, TC = 0,
// TCH, TCS = 0. WL0 keeps its value.
void ClearSensorParameters(SensorTable& table);

// Writes the nine fields of the 30 sensors of channel (0..31) from the table
// into config.ini at path (270 values) in one replace of the file. Returns
// true when the file holds them; false leaves the file as it was.
bool SaveChannelParameters(const std::string& path, const SensorTable& table, int channel);

// The same for all 32 channels (8,640 values), still one replace of the file.
bool SaveAllParameters(const std::string& path, const SensorTable& table);

}  // namespace fbg::ui::param
