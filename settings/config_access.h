#pragma once
// Single-value access to config.ini. Each call opens, reads (and for a write,
// replaces) the file and closes it, so a written value is on disk when the
// call returns. For many values at once use ConfigBatch (config_batch.h):
// one read and at most one replace for the whole operation.
//
// Threads: window thread only (the station never touches config.ini from a
// worker). Not safe against two writers at once, in or out of the process.
//
// Reads never fail: a missing or unreadable file, section or key, or an
// empty value gives the caller's default; a value that does not begin with a
// number gives 0. Writes return true when the file now holds the value and
// false when it could not be written (read-only file, missing folder, a
// folder named config.ini, full disk, a value with a line break); the file
// is then unchanged.

#include <string>
#include <string_view>

namespace fbg {

// The current directory followed by "/config.ini". The window computes it
// once at start-up and keeps it, so a later change of the current directory
// does not move the file. Falls back to "config.ini" when the current
// directory cannot be read.
std::string ConfigPath();

float ReadConfigFloat(const std::string& path, std::string_view section, std::string_view key,
                      float defaultValue);
// The value parsed as a decimal number and cut toward zero.
int ReadConfigInt(const std::string& path, std::string_view section, std::string_view key,
                  int defaultValue);
// The stored text, or the default when it is empty or missing.
std::string ReadConfigString(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view defaultValue);
// Section quantity ("FUNA" .. "TCS"), key "CH%d_S%d" of channel + 1 and
// sensor + 1 (channel 0..31, sensor 0..29), float rule.
float ReadSensorConfig(const std::string& path, std::string_view quantity, int channel, int sensor,
                       float defaultValue);

// Into section "parameter": "%ld", "%f" and the text unchanged.
bool WriteConfigInt(const std::string& path, std::string_view key, long value);
bool WriteConfigFloat(const std::string& path, std::string_view key, double value);
bool WriteConfigString(const std::string& path, std::string_view key, std::string_view text);
// "%f" of value under section quantity, key "CH%d_S%d" (channel + 1, sensor + 1).
bool WriteSensorConfig(const std::string& path, std::string_view quantity, int channel, int sensor,
                       double value);

}  // namespace fbg
