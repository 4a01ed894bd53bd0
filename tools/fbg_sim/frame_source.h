#pragma once
// Where the frames come from: the generator (gratings -> frames in the
// device's present mode) or a capture file cut at its start markers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/fbg_sim/frame_encoder.h"
#include "tools/fbg_sim/sim_options.h"
#include "tools/fbg_sim/waveform.h"

namespace fbg::sim {

// Builds the WaveformConfig / SpectrumConfig that the options describe.
WaveformConfig MakeWaveformConfig(const SimOptions& o);
SpectrumConfig MakeSpectrumConfig(const SimOptions& o);

class GeneratorSource {
 public:
  explicit GeneratorSource(const SimOptions& o);

  // Encodes the next frame in `mode`: all channels' peaks (wavelength mode),
  // or the spectrum of the next channel in turn (spectrum mode). The bytes
  // stay valid until the next call.
  std::span<const uint8_t> Next(DeviceMode mode);
  uint64_t FramesMade() const { return frame_; }
  // Length of a wavelength frame (all of them are this long).
  size_t WavelengthFrameLength() const;
  size_t SpectrumFrameLength() const;

 private:
  FrameFormat format_;
  WavelengthModel wavelengths_;
  SpectrumModel spectrum_;
  std::vector<float> peaks_;
  std::vector<uint16_t> samples_;
  std::vector<uint8_t> bytes_;
  uint64_t frame_ = 0;
  int spectrumChannel_ = 0;
};

class ReplaySource {
 public:
  // Cuts `bytes` at the start markers of `protocol`, the way the station does.
  ReplaySource(std::vector<uint8_t> bytes, ProtocolVersionId protocol, bool loop);
  // Reads a whole capture file; throws std::runtime_error when it cannot.
  static std::vector<uint8_t> Load(const std::string& path);

  // The next piece; nullopt at the end of the file (never with loop, unless
  // the file is empty).
  std::optional<std::span<const uint8_t>> Next();
  size_t Pieces() const { return starts_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<size_t> starts_;  // start offset of each piece
  bool loop_;
  size_t next_ = 0;
};

}  // namespace fbg::sim
