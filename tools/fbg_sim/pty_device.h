#pragma once
// The device on a pseudo-terminal: the station opens the slave side like a
// serial port, reads the frames and may write the mode commands "*chw!;" and
// "*chs!;", which switch the device to wavelength or spectrum mode.
//
// The master is non-blocking. A real device keeps sending whether anyone
// listens or not, so when the terminal's buffer is full the frame that does
// not fit is dropped whole (and counted); a frame already begun is finished
// first, so the station never sees a frame with a hole in it.
//
// We keep a descriptor of the slave open ourselves: without it the master
// reports hang-up and errors while the station has the port closed, and bytes
// written then would be lost halfway through a frame.
//
// Thread rules: one thread (the run loop).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/fbg_sim/output.h"
#include "tools/fbg_sim/sim_options.h"

namespace fbg::sim {

inline constexpr char kWavelengthCommand[] = "*chw!;";
inline constexpr char kSpectrumCommand[] = "*chs!;";

class PtyDevice final : public Output {
 public:
  // linkPath: optional symbolic link kept pointing at the slave.
  explicit PtyDevice(std::string linkPath);
  ~PtyDevice() override;
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;

  // Creates a new pseudo-terminal in raw mode and points the link at it.
  // Throws std::runtime_error on failure.
  void Open();
  // Closes both sides (the station's reads then fail) and removes the link.
  void Close();
  bool IsOpen() const { return master_ >= 0; }
  const std::string& SlavePath() const { return slavePath_; }

  void Write(std::span<const uint8_t> bytes) override;
  void Flush(bool final) override;

  // Waits up to `timeout` (0: no wait) for bytes from the station and
  // returns the mode the last complete command asks for, if any.
  std::optional<DeviceMode> PollCommands(std::chrono::nanoseconds timeout);

  uint64_t FramesDropped() const { return dropped_; }
  uint64_t BytesWritten() const { return written_; }

 private:
  bool DrainPending();
  void RemoveLink();

  std::string linkPath_;
  std::string slavePath_;
  int master_ = -1;
  int slaveKeep_ = -1;
  std::vector<uint8_t> pending_;  // rest of a frame begun but not yet written
  size_t pendingAt_ = 0;
  std::string commandBytes_;  // recent bytes from the station
  uint64_t dropped_ = 0;
  uint64_t written_ = 0;
};

}  // namespace fbg::sim
