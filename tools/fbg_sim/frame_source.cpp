/*
 * Supplies the pieces of byte stream that the run loop sends. GeneratorSource builds a waveform
 * model and a spectrum model from SimOptions, fills the peaks on every call and encodes one frame
 * into a buffer it reuses. ReplaySource holds a whole capture in memory and hands out the slices
 * between start markers. A generator span stays valid until the next Next call; a replay span
 * points into bytes_, which is never changed after construction.
 */
#include "tools/fbg_sim/frame_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace fbg::sim {
namespace {
// Simulated frame interval of a flat-out run, which has no rate of its own.
constexpr double kFlatOutFrameIntervalS = 1e-3;
}  // namespace

WaveformConfig MakeWaveformConfig(const SimOptions& o) {
  WaveformConfig c;
  c.sensorsPerChannel = o.sensorsPerChannel;
  c.baseWavelengthsPm = o.baseWavelengthsPm;
  c.noisePm = o.noisePm;
  c.driftPm = o.driftPm;
  c.driftPeriodS = o.driftPeriodS;
  // Rate 0 still advances simulated time by 1 ms per frame, which keeps drift defined; at --rate
  // 500 each frame is 0.002 s.
  c.frameIntervalS = o.rateHz > 0.0 ? 1.0 / o.rateHz : kFlatOutFrameIntervalS;
  c.jumps = o.jumps;
  c.seed = o.seed;
  return c;
}

SpectrumConfig MakeSpectrumConfig(const SimOptions& o) {
  SpectrumConfig c;
  c.samples = o.samples;
  c.baseline = o.baseline;
  c.peakHeight = o.peakHeight;
  c.peakSigmaPm = o.peakWidthPm;
  c.noise = o.spectrumNoise;
  c.seed = o.seed;
  return c;
}

GeneratorSource::GeneratorSource(const SimOptions& o)
    : format_(o.format), wavelengths_(MakeWaveformConfig(o)), spectrum_(MakeSpectrumConfig(o)) {
  // One spare element keeps the buffer non-empty even when every channel has zero sensors.
  peaks_.resize(static_cast<size_t>(wavelengths_.TotalPeaks()) + 1);
  samples_.resize(static_cast<size_t>(spectrum_.Samples()));
  // Sized once for the longer of the two frame kinds, so a mode change between calls never needs a
  // larger buffer.
  bytes_.resize(std::max(WavelengthFrameLength(), SpectrumFrameLength()));
}

size_t GeneratorSource::WavelengthFrameLength() const {
  return WavelengthFrameSize(format_, wavelengths_.Channels(), wavelengths_.TotalPeaks());
}

size_t GeneratorSource::SpectrumFrameLength() const {
  return SpectrumFrameSize(format_, spectrum_.Samples());
}

std::span<const uint8_t> GeneratorSource::Next(DeviceMode mode) {
  // Peaks are computed in both modes, so frame_ and the waveform's time advance with every frame
  // sent, spectrum frames included.
  wavelengths_.Fill(frame_, peaks_.data());
  ++frame_;
  size_t n;
  if (mode == DeviceMode::kWavelength) {
    n = EncodeWavelengthFrame(
        bytes_.data(), format_, wavelengths_.Counts(),
        std::span<const float>(peaks_.data(), static_cast<size_t>(wavelengths_.TotalPeaks())));
  } else {
    const int c = spectrumChannel_;
    // Channels take turns: with 4 channels, spectrum frames go to channels 0, 1, 2, 3, 0 and so
    // on.
    spectrumChannel_ = (spectrumChannel_ + 1) % wavelengths_.Channels();
    // The spectrum shows only channel c's gratings: its slice of the peaks, FirstPeak(c) onward,
    // Counts()[c] long.
    spectrum_.Fill(peaks_.data() + wavelengths_.FirstPeak(c),
                   wavelengths_.Counts()[static_cast<size_t>(c)], samples_.data());
    n = EncodeSpectrumFrame(bytes_.data(), format_, c, samples_);
  }
  return {bytes_.data(), n};
}

ReplaySource::ReplaySource(std::vector<uint8_t> bytes, ProtocolVersionId protocol, bool loop)
    : bytes_(std::move(bytes)), loop_(loop) {
  const size_t m = MarkerLength(protocol);
  const size_t size = bytes_.size();
  auto markerAt = [&](size_t k) {
    if (k + m > size) return false;
    for (size_t i = 0; i < m; ++i) {
      if (bytes_[k + i] != 0xFF) return false;
    }
    return true;
  };
  if (size == 0) return;
  // Piece 0 begins at offset 0, so bytes in front of the first marker travel as one piece; the
  // test in the loop keeps a marker at offset 0 from adding a second start at 0.
  starts_.push_back(0);
  size_t k = 0;
  // Like the station: after a marker the search for the next goes on behind it.
  while (k < size) {
    if (markerAt(k)) {
      if (k != starts_.back()) starts_.push_back(k);
      // Skipping the whole marker cuts a run of 0xFF into markers: six 0xFF under a 2-byte marker
      // give starts at k, k+2 and k+4.
      k += m;
    } else {
      ++k;
    }
  }
}

std::vector<uint8_t> ReplaySource::Load(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw std::runtime_error("cannot open '" + path + "': " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  // fread returns 0 both at end of file and on error, so ferror tells the two apart.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw std::runtime_error("cannot read '" + path + "'");
  return bytes;
}

std::optional<std::span<const uint8_t>> ReplaySource::Next() {
  if (starts_.empty()) return std::nullopt;
  if (next_ >= starts_.size()) {
    if (!loop_) return std::nullopt;
    next_ = 0;
  }
  const size_t begin = starts_[next_];
  // The last piece runs to the end of the file.
  const size_t end = next_ + 1 < starts_.size() ? starts_[next_ + 1] : bytes_.size();
  ++next_;
  return std::span<const uint8_t>(bytes_.data() + begin, end - begin);
}

}  // namespace fbg::sim
