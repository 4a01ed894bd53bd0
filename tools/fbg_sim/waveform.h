#pragma once
// The simulated gratings: a base wavelength per sensor, a slow sinusoidal
// drift, Gaussian noise and optional permanent jumps, sampled once per frame;
// and the spectrum a channel of such gratings reflects.
//
// Deterministic for a given seed, so a test can rebuild the stream a run sent.
// Thread rules: one object per thread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fbg::sim {

// Spread of the default base wavelengths (pm): inside the station's default
// graph range (1,510,000..1,565,000 pm) with room for the drift and the
// per-channel shift, so that a first start shows every grating.
inline constexpr double kDefaultSpreadFromPm = 1'515'000.0;
inline constexpr double kDefaultSpreadToPm = 1'560'000.0;

struct Jump {
  int channel = 0;       // 0-based
  int sensor = 0;        // 0-based
  uint64_t atFrame = 0;  // first frame (0 = the first frame sent) that carries the step
  double deltaPm = 0.0;
};

struct WaveformConfig {
  std::vector<int> sensorsPerChannel;  // one entry per channel, 0..30 each
  // Base wavelengths of sensors 1, 2, ... (pm), used in every channel; empty:
  // spread evenly over 1,515,000..1,560,000 pm per channel.
  std::vector<double> baseWavelengthsPm;
  double noisePm = 1.0;          // standard deviation of the per-frame noise
  double driftPm = 20.0;         // amplitude of the slow drift
  double driftPeriodS = 60.0;    // period of the drift
  double frameIntervalS = 1e-3;  // simulated time between frames
  std::vector<Jump> jumps;
  uint64_t seed = 1;
};

class WavelengthModel {
 public:
  explicit WavelengthModel(const WaveformConfig& cfg);

  int Channels() const { return static_cast<int>(counts_.size()); }
  int TotalPeaks() const { return static_cast<int>(base_.size()); }
  // Peak count per channel, as the frame's count bytes carry them.
  const std::vector<uint8_t>& Counts() const { return counts_; }
  // Index of the first peak of channel c in the flat arrays.
  int FirstPeak(int c) const { return first_[static_cast<size_t>(c)]; }
  // Base wavelength of the flat peak index i, jumps so far included.
  double BaseWavelength(int i) const {
    return base_[static_cast<size_t>(i)] + jump_[static_cast<size_t>(i)];
  }

  // Wavelengths (pm) of every peak for frame number `frame`, channel by
  // channel. Frames must be asked for in increasing order (jumps accumulate).
  void Fill(uint64_t frame, float* out);
  // Same without noise: the value the noise is added to (for tests).
  void FillNoiseless(uint64_t frame, float* out);

 private:
  void ApplyJumps(uint64_t frame);

  std::vector<uint8_t> counts_;
  std::vector<int> first_;
  std::vector<float> base_;
  std::vector<float> jump_;
  std::vector<float> driftCos_;  // drift amplitude x cos(phase)
  std::vector<float> driftSin_;  // drift amplitude x sin(phase)
  std::vector<float> noise_;     // noise table, extended by TotalPeaks() entries
  std::vector<Jump> jumps_;      // sorted by frame
  size_t nextJump_ = 0;
  double omega_ = 0.0;  // rad per frame
  uint64_t rng_;
};

struct SpectrumConfig {
  int samples = 2048;
  double startPm = 1'510'000.0;  // wavelength of sample 0
  double endPm = 1'575'000.0;    // wavelength of the last sample
  // A 12-bit detector, as real devices have: the peaks' tops stay below 4096
  // counts, the station's spectrum scale.
  double baseline = 300.0;     // counts
  double peakHeight = 3000.0;  // counts above the baseline
  double peakSigmaPm = 80.0;   // Gaussian width (standard deviation)
  double noise = 20.0;         // counts, standard deviation
  uint64_t seed = 1;
};

class SpectrumModel {
 public:
  explicit SpectrumModel(const SpectrumConfig& cfg);
  int Samples() const { return cfg_.samples; }
  // The sample index whose wavelength is nearest to wavelengthPm.
  int SampleAt(double wavelengthPm) const;
  // Spectrum of one channel whose gratings sit at peaksPm[0..n-1]: a Gaussian
  // at each on the baseline, plus noise, clamped to 0..0xFEFF.
  void Fill(const float* peaksPm, int n, uint16_t* out);

 private:
  SpectrumConfig cfg_;
  double stepPm_;
  std::vector<float> acc_;
  std::vector<float> noise_;
  uint64_t rng_;
};

}  // namespace fbg::sim
