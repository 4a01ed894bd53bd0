/*
 * Implements the one-value calls by building a fresh ConfigBatch for every call. A read loads the
 * whole file and asks the batch. A write loads it, sets one key in section "parameter" and
 * commits, so each call costs one full read and, for a write, one replace.
 */
#include "settings/config_access.h"

#include <unistd.h>

#include <array>

#include "settings/config_batch.h"
#include "settings/config_keys.h"

namespace fbg {
namespace {

// Size of the buffer getcwd fills. A current directory whose path, with its terminator, does not
// fit makes getcwd fail, and then the bare file name is used.
constexpr std::size_t kCurrentDirCapacity = 4096;

}  // namespace

std::string ConfigPath() {
  std::array<char, kCurrentDirCapacity> dir{};
  if (::getcwd(dir.data(), dir.size()) == nullptr) return std::string(config::kFileName);
  // Literal join: a root directory gives "//config.ini", which still names the file.
  return std::string(dir.data()) + "/" + std::string(config::kFileName);
}

float ReadConfigFloat(const std::string& path, std::string_view section, std::string_view key,
                      float defaultValue) {
  // The batch is a temporary that is dropped on return, so reading several keys this way reads the
  // whole file once per key.
  return ConfigBatch(path).ReadFloat(section, key, defaultValue);
}

int ReadConfigInt(const std::string& path, std::string_view section, std::string_view key,
                  int defaultValue) {
  return ConfigBatch(path).ReadInt(section, key, defaultValue);
}

std::string ReadConfigString(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view defaultValue) {
  return ConfigBatch(path).ReadString(section, key, defaultValue);
}

float ReadSensorConfig(const std::string& path, std::string_view quantity, int channel, int sensor,
                       float defaultValue) {
  return ConfigBatch(path).ReadSensor(quantity, channel, sensor, defaultValue);
}

bool WriteConfigInt(const std::string& path, std::string_view key, long value) {
  ConfigBatch batch(path);
  // The && order matters: a refused write skips Commit, so the file is not touched. Since a
  // refused value never marks the batch changed, there would be nothing new to save anyway.
  return batch.WriteInt(config::kParameterSection, key, value) && batch.Commit();
}

bool WriteConfigFloat(const std::string& path, std::string_view key, double value) {
  ConfigBatch batch(path);
  return batch.WriteFloat(config::kParameterSection, key, value) && batch.Commit();
}

bool WriteConfigString(const std::string& path, std::string_view key, std::string_view text) {
  ConfigBatch batch(path);
  return batch.WriteString(config::kParameterSection, key, text) && batch.Commit();
}

bool WriteSensorConfig(const std::string& path, std::string_view quantity, int channel, int sensor,
                       double value) {
  ConfigBatch batch(path);
  return batch.WriteSensor(quantity, channel, sensor, value) && batch.Commit();
}

}  // namespace fbg
