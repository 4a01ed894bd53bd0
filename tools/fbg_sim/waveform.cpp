/*
 * Produces the simulated readings, deterministic for a seed: WavelengthModel stores every sensor
 * of every channel in flat arrays, channel after channel, with first_ marking where each channel
 * starts. Per frame, Fill calls FillNoiseless, which applies the jumps due by that frame and adds
 * the drift, then adds a window of a precomputed Gaussian table read at a random offset.
 * SpectrumModel turns one channel's peak wavelengths into clamped 16-bit samples: baseline plus
 * table noise, plus a Gaussian around each peak. Jumps only accumulate, so frames must be asked
 * for in increasing order.
 */
#include "tools/fbg_sim/waveform.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "tools/fbg_sim/frame_encoder.h"

namespace fbg::sim {
namespace {

// Noise comes from a table of Gaussian values read at a random offset per
// frame: drawing 960 Gaussian numbers per frame would cost more than
// everything else a flat-out run does.
constexpr size_t kNoiseTableSize = 8192;
// Small per-channel shift of the default spread, so channels are told apart.
constexpr double kChannelShiftPm = 10.0;

// Updates the state in place; a zero state would stay zero for ever, which is why both
// constructors replace a zero seed result with 1.
uint64_t XorShift(uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

std::vector<float> GaussianTable(size_t n, double sigma, uint64_t seed) {
  std::mt19937_64 gen(seed);
  std::normal_distribution<double> dist(0.0, 1.0);
  std::vector<float> t(n);
  for (float& v : t) v = static_cast<float>(sigma * dist(gen));
  return t;
}

}  // namespace

WavelengthModel::WavelengthModel(const WaveformConfig& cfg)
    : rng_(cfg.seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {
  if (rng_ == 0) rng_ = 1;
  std::mt19937_64 gen(cfg.seed);
  std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
  int index = 0;
  for (size_t c = 0; c < cfg.sensorsPerChannel.size(); ++c) {
    const int n = cfg.sensorsPerChannel[c];
    counts_.push_back(static_cast<uint8_t>(n));
    // Flat index of the channel's first sensor: counts {3, 2} give first_ {0, 3} and five flat
    // entries.
    first_.push_back(index);
    for (int s = 0; s < n; ++s, ++index) {
      double wl;
      if (static_cast<size_t>(s) < cfg.baseWavelengthsPm.size()) {
        wl = cfg.baseWavelengthsPm[static_cast<size_t>(s)];
      } else {
        // Example: n = 3, channel 1, sensor 0 gives 1,515,000 + 0.5 * 45,000 / 3 + 10 = 1,522,510
        // pm.
        const double span = kDefaultSpreadToPm - kDefaultSpreadFromPm;
        wl = kDefaultSpreadFromPm + (s + 0.5) * span / n + kChannelShiftPm * static_cast<double>(c);
      }
      base_.push_back(static_cast<float>(wl));
      const double ph = phase(gen);
      // With these two terms, FillNoiseless adds driftPm * sin(a + phase), so each frame needs
      // only one sin and one cos for all sensors.
      driftCos_.push_back(static_cast<float>(cfg.driftPm * std::cos(ph)));
      driftSin_.push_back(static_cast<float>(cfg.driftPm * std::sin(ph)));
    }
  }
  jump_.assign(base_.size(), 0.0f);
  // Extended by the peak count, so a window starting at any offset below kNoiseTableSize holds one
  // value per peak.
  noise_ = GaussianTable(kNoiseTableSize + base_.size(), cfg.noisePm, cfg.seed ^ 0xA5A5A5A5ull);
  jumps_ = cfg.jumps;
  std::stable_sort(jumps_.begin(), jumps_.end(),
                   [](const Jump& a, const Jump& b) { return a.atFrame < b.atFrame; });
  // Example: 1 ms frames and a 60 s period give 2π / 60,000 rad per frame; with a period of zero
  // or less omega_ stays 0 and the drift is fixed at driftPm * sin(phase).
  if (cfg.driftPeriodS > 0.0) {
    omega_ = 2.0 * std::numbers::pi * cfg.frameIntervalS / cfg.driftPeriodS;
  }
}

void WavelengthModel::ApplyJumps(uint64_t frame) {
  // nextJump_ only moves forward: each jump is applied once, at the first frame asked for at or
  // after atFrame.
  while (nextJump_ < jumps_.size() && jumps_[nextJump_].atFrame <= frame) {
    const Jump& j = jumps_[nextJump_++];
    // A jump naming a channel or sensor that does not exist is consumed and dropped.
    if (j.channel < 0 || j.channel >= Channels()) continue;
    if (j.sensor < 0 || j.sensor >= counts_[static_cast<size_t>(j.channel)]) continue;
    jump_[static_cast<size_t>(FirstPeak(j.channel) + j.sensor)] += static_cast<float>(j.deltaPm);
  }
}

void WavelengthModel::FillNoiseless(uint64_t frame, float* out) {
  ApplyJumps(frame);
  // Keep the phase small before it goes to float: frames run into billions.
  const double a = std::fmod(omega_ * static_cast<double>(frame), 2.0 * std::numbers::pi);
  const float s = static_cast<float>(std::sin(a));
  const float c = static_cast<float>(std::cos(a));
  const size_t n = base_.size();
  const float* b = base_.data();
  const float* j = jump_.data();
  const float* dc = driftCos_.data();
  const float* ds = driftSin_.data();
  for (size_t i = 0; i < n; ++i) out[i] = b[i] + j[i] + s * dc[i] + c * ds[i];
}

void WavelengthModel::Fill(uint64_t frame, float* out) {
  FillNoiseless(frame, out);
  // One random offset per frame, the same for every peak; each peak i reads the entry at offset +
  // i.
  const float* nz = noise_.data() + (XorShift(rng_) % kNoiseTableSize);
  const size_t n = base_.size();
  for (size_t i = 0; i < n; ++i) out[i] += nz[i];
}

SpectrumModel::SpectrumModel(const SpectrumConfig& cfg)
    : cfg_(cfg), rng_(cfg.seed * 0xD1B54A32D192ED03ull + 7) {
  if (rng_ == 0) rng_ = 1;
  // Defaults: 65,000 pm / 2047 ≈ 31.75 pm per sample; a single sample gets step 1 so nothing
  // divides by zero.
  stepPm_ = cfg_.samples > 1 ? (cfg_.endPm - cfg_.startPm) / (cfg_.samples - 1) : 1.0;
  acc_.assign(static_cast<size_t>(cfg_.samples), 0.0f);
  noise_ = GaussianTable(kNoiseTableSize + static_cast<size_t>(cfg_.samples), cfg_.noise,
                         cfg.seed ^ 0x5A5A5A5Aull);
}

int SpectrumModel::SampleAt(double wavelengthPm) const {
  // Example: 1,520,000 pm gives 10,000 / 31.75 ≈ 314.9, so sample 315; wavelengths outside the
  // range clamp to the first or last sample.
  const long i = std::lround((wavelengthPm - cfg_.startPm) / stepPm_);
  return static_cast<int>(std::clamp<long>(i, 0, cfg_.samples - 1));
}

void SpectrumModel::Fill(const float* peaksPm, int n, uint16_t* out) {
  const size_t count = acc_.size();
  const float* nz = noise_.data() + (XorShift(rng_) % kNoiseTableSize);
  const float base = static_cast<float>(cfg_.baseline);
  for (size_t i = 0; i < count; ++i) acc_[i] = base + nz[i];
  // Each Gaussian is drawn only within 5 sigma of its centre.
  const double reach = 5.0 * cfg_.peakSigmaPm;
  const double inv2s2 = 1.0 / (2.0 * cfg_.peakSigmaPm * cfg_.peakSigmaPm);
  for (int p = 0; p < n; ++p) {
    const double centre = peaksPm[p];
    // Example: sigma 80 pm reaches 400 pm, so a peak at 1,520,000 pm touches samples 302..328; a
    // peak wholly outside the range gives lo > hi and draws nothing.
    const long lo =
        std::max<long>(0, std::lround(std::floor((centre - reach - cfg_.startPm) / stepPm_)));
    const long hi =
        std::min<long>(static_cast<long>(count) - 1,
                       std::lround(std::ceil((centre + reach - cfg_.startPm) / stepPm_)));
    for (long i = lo; i <= hi; ++i) {
      const double d = cfg_.startPm + static_cast<double>(i) * stepPm_ - centre;
      acc_[static_cast<size_t>(i)] +=
          static_cast<float>(cfg_.peakHeight * std::exp(-d * d * inv2s2));
    }
  }
  const float top = static_cast<float>(kMaxSafeWord);
  for (size_t i = 0; i < count; ++i) {
    float v = acc_[i];
    // Values are clamped to 0..kMaxSafeWord, then rounded half up by adding 0.5 before truncation.
    v = v < 0.0f ? 0.0f : (v > top ? top : v);
    out[i] = static_cast<uint16_t>(v + 0.5f);
  }
}

}  // namespace fbg::sim
