/*
 * Keeps the whole file as an IniFile in memory. Reads go through Find or ForEachKey and the shared
 * text-to-number rules; writes go through Set and only mark the batch; Commit saves once. changed_
 * and refused_ carry state from the writes to Commit: Commit clears changed_ once the save
 * succeeds and clears refused_ whenever it gets past the save.
 */
#include "settings/config_batch.h"

#include <utility>

#include "settings/value_format.h"

namespace fbg {

// path_ is declared before ini_, so it is already built when Load reads it; reordering the members
// would hand Load a string not yet constructed.
ConfigBatch::ConfigBatch(std::string path) : path_(std::move(path)), ini_(IniFile::Load(path_)) {}

float ConfigBatch::ReadFloat(std::string_view section, std::string_view key,
                             float defaultValue) const {
  // A missing key becomes an empty view, so a missing key and an empty value take the same path
  // through ConfigFloatFromText.
  return ConfigFloatFromText(ini_.Find(section, key).value_or(std::string_view()), defaultValue);
}

int ConfigBatch::ReadInt(std::string_view section, std::string_view key, int defaultValue) const {
  return ConfigIntFromText(ini_.Find(section, key).value_or(std::string_view()), defaultValue);
}

std::string ConfigBatch::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  const std::string_view v = ini_.Find(section, key).value_or(std::string_view());
  // Both a missing key and a stored empty value give the default.
  return std::string(v.empty() ? defaultValue : v);
}

float ConfigBatch::ReadSensor(std::string_view quantity, int channel, int sensor,
                              float defaultValue) const {
  return ReadFloat(quantity, SensorKey(channel, sensor), defaultValue);
}

void ConfigBatch::ReadSensorSection(std::string_view quantity, float defaultValue,
                                    float (&out)[kSensorSlotCount]) const {
  // Every slot starts at the default, so sensors with no key keep it. Keys that SensorSlotOfKey
  // does not map are skipped.
  bool seen[kSensorSlotCount] = {};
  for (float& v : out) v = defaultValue;
  ini_.ForEachKey(quantity, [&](std::string_view key, std::string_view value) {
    const std::optional<int> slot = SensorSlotOfKey(key);
    if (!slot || seen[*slot]) return;  // of duplicate keys the first wins
    seen[*slot] = true;
    out[*slot] = ConfigFloatFromText(value, defaultValue);
  });
}

void ConfigBatch::ForEachSensorText(
    std::string_view quantity,
    const std::function<void(int slot, std::string_view text)>& visit) const {
  bool seen[kSensorSlotCount] = {};
  ini_.ForEachKey(quantity, [&](std::string_view key, std::string_view value) {
    const std::optional<int> slot = SensorSlotOfKey(key);
    if (!slot || seen[*slot]) return;
    seen[*slot] = true;
    visit(*slot, value);
  });
}

bool ConfigBatch::WriteString(std::string_view section, std::string_view key,
                              std::string_view text) {
  // A refused write leaves changed_ alone, so it neither forces a save nor is forgotten: refused_
  // stays set until the next Commit reports it.
  if (!ini_.Set(section, key, text)) {
    refused_ = true;
    return false;
  }
  changed_ = true;
  return true;
}

bool ConfigBatch::WriteInt(std::string_view section, std::string_view key, long value) {
  return WriteString(section, key, FormatConfigInt(value));
}

bool ConfigBatch::WriteFloat(std::string_view section, std::string_view key, double value) {
  return WriteString(section, key, FormatConfigFloat(value));
}

bool ConfigBatch::WriteSensor(std::string_view quantity, int channel, int sensor, double value) {
  return WriteFloat(quantity, SensorKey(channel, sensor), value);
}

bool ConfigBatch::Commit() {
  // With nothing changed the file is not touched at all, so a batch of only reads or only refused
  // writes commits without writing.
  if (changed_) {
    // On a failed save both flags stay set, so a retry writes the same content and still reports
    // an earlier refusal.
    if (!ini_.Save(path_)) return false;
    changed_ = false;
  }
  // refused_ is reset so a later Commit of the same batch answers only for its own writes.
  // Example: one refused text plus one accepted number gives a save and a false result.
  const bool refused = refused_;
  refused_ = false;
  return !refused;
}

}  // namespace fbg
