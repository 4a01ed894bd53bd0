#pragma once
// Many reads and writes of config.ini as one operation: the file is read
// once when the batch is made and written at most once, by Commit. The file
// left on disk is byte for byte what the same writes made one by one through
// config_access.h would leave (when every one of them succeeds), and a crash
// or a full disk during Commit leaves the previous file intact.
//
// Use it for zeroing, the sensor parameter dialog's page commit (270 values)
// and its clearing of all parameters (8,640 values), ResetAll's 8,640 reads,
// and the close-time save of the dialog's options.
//
// Threads: window thread only; one batch at a time per file. Reads see the
// batch's own writes. Nothing reaches the disk until Commit.

#include <functional>
#include <string>
#include <string_view>

#include "core/limits.h"
#include "settings/ini_file.h"

namespace fbg {

class ConfigBatch {
 public:
  // Reads path now. A missing or unreadable file reads as empty (defaults).
  explicit ConfigBatch(std::string path);

  const std::string& Path() const { return path_; }
  // Why the file could not be read (IniFile::Problem); "" when it was read
  // or is simply missing.
  const std::string& Problem() const { return ini_.Problem(); }

  // The read rules of config_access.h, against the batch's current content.
  float ReadFloat(std::string_view section, std::string_view key, float defaultValue) const;
  int ReadInt(std::string_view section, std::string_view key, int defaultValue) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  float ReadSensor(std::string_view quantity, int channel, int sensor, float defaultValue) const;
  // ReadSensor for all 960 sensors of one section at once, in one pass over
  // the section: out[slot] gets exactly what ReadSensor would give.
  void ReadSensorSection(std::string_view quantity, float defaultValue,
                         float (&out)[kSensorSlotCount]) const;
  // The text of every sensor key of one section (the first of duplicates),
  // in one pass, for sections whose values are not plain numbers with a
  // default (the alarm limits: empty means no limit, and a damaged value
  // must be told apart from 0). visit(slot, text) in file order.
  void ForEachSensorText(std::string_view quantity,
                         const std::function<void(int slot, std::string_view text)>& visit) const;

  // The write formats of config_access.h, in memory. False when the value
  // cannot be stored (a line break in it); the batch is then unchanged.
  bool WriteInt(std::string_view section, std::string_view key, long value);
  bool WriteFloat(std::string_view section, std::string_view key, double value);
  bool WriteString(std::string_view section, std::string_view key, std::string_view text);
  bool WriteSensor(std::string_view quantity, int channel, int sensor, double value);

  // True when there is something Commit would write.
  bool Changed() const { return changed_; }

  // Writes the batch's content to the file in one atomic replace. Returns
  // true when the file now holds every write of the batch (also when there
  // was nothing to write). Returns false when the file could not be written
  // (read-only, a folder named config.ini, a file that could not be read,
  // full disk): the file on disk is then unchanged, the batch keeps its
  // content and Commit may be tried again. Also false, after writing the
  // rest, when one of the batch's writes was refused.
  bool Commit();

 private:
  std::string path_;
  IniFile ini_;
  bool changed_ = false;
  bool refused_ = false;  // a write was refused; Commit reports it
};

}  // namespace fbg
