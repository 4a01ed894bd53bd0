// The generated stream: what the options describe arrives in the station's
// tables (counts, base wavelengths, jumps, spectra) for every protocol.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "settings/config_keys.h"
#include "tests/sim/station_side.h"
#include "tools/fbg_sim/frame_source.h"
#include "tools/fbg_sim/sim_options.h"

namespace fbg::sim {
namespace {

using test::StationSide;

// Prepends a program name so that ParseOptions sees a normal argv, and fails the test unless the
// arguments parse to a run. The pointers stay valid because args outlives argv.
SimOptions Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "fbg-sim");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  SimOptions o;
  const Result<ParseStatus> parsed = ParseOptions(static_cast<int>(argv.size()), argv.data(), o);
  EXPECT_TRUE(parsed && *parsed == ParseStatus::kRun) << (parsed ? "" : parsed.Reason());
  return o;
}

// Parameterised by the protocol name passed to --protocol.
class Generated : public ::testing::TestWithParam<std::string> {};

// With noise and drift at zero, every one of the 32 × 30 peaks must arrive at its model
// wavelength. The 0.5 pm tolerance covers v1.x rounding to whole pm.
TEST_P(Generated, FullDeviceArrivesWithItsWavelengths) {
  const SimOptions o = Parse({"--out", "unused", "--protocol", GetParam(), "--channels", "32",
                              "--sensors", "30", "--noise-pm", "0", "--drift-pm", "0"});
  GeneratorSource gen(o);
  StationSide station(o.format.protocol);
  for (int i = 0; i < 3; ++i) station.Feed(gen.Next(DeviceMode::kWavelength));
  station.FeedMarker(o.format.protocol);
  EXPECT_EQ(station.FramesDecoded(), 3u);
  // Plain wavelength frames without a serial number must produce no window messages.
  EXPECT_TRUE(station.sink().Messages().empty());
  WavelengthModel model(MakeWaveformConfig(o));
  for (int c = 0; c < 32; ++c) {
    for (int s = 0; s < 30; ++s) {
      ASSERT_TRUE(station.Present(c, s));
      // FirstPeak(c) + s is the sensor's index across all channels, the numbering used by
      // BaseWavelength.
      const double base = model.BaseWavelength(model.FirstPeak(c) + s);
      EXPECT_GE(base, kDefaultSpreadFromPm);
      EXPECT_LE(base, kDefaultSpreadToPm + 32 * 10.0);
      EXPECT_NEAR(station.Wavelength(c, s), base, 0.5) << c << "/" << s;
    }
  }
}

TEST_P(Generated, NoiseDriftAndJumpsAreWhatTheOptionsSay) {
  // Seven peaks in total (3 + 4). Jump 2:4 is 1-based, giving index 3 + 3 = 6 (+800 pm from frame
  // 10), and 1:1 gives index 0 (−300 pm from frame 5).
  const SimOptions o = Parse({"--out", "unused", "--protocol", GetParam(), "--channels", "2",
                              "--sensors", "3,4", "--noise-pm", "2", "--drift-pm", "5", "--jump",
                              "2:4:10:800", "--jump", "1:1:5:-300", "--rate", "1000"});
  GeneratorSource gen(o);
  WavelengthModel base(MakeWaveformConfig(o));
  StationSide station(o.format.protocol);
  std::vector<float> before(7), after(7);
  for (uint64_t f = 0; f < 20; ++f) {
    station.Feed(gen.Next(DeviceMode::kWavelength));
    station.FeedMarker(o.format.protocol);
    // Frame 4 is read before either jump applies and frame 19 after both.
    if (f == 4 || f == 19) {
      auto& into = f == 4 ? before : after;
      for (int s = 0; s < 3; ++s) into[static_cast<size_t>(s)] = station.Wavelength(0, s);
      for (int s = 0; s < 4; ++s) into[static_cast<size_t>(3 + s)] = station.Wavelength(1, s);
    }
  }
  // Within noise (6 sigma) and drift of the base, the jumps added.
  for (size_t i = 0; i < 7; ++i) {
    const double b = base.BaseWavelength(static_cast<int>(i));
    // The tolerance is 5 pm drift, plus six sigmas of the 2 pm noise (12 pm), plus 0.5 pm for v1.x
    // rounding.
    EXPECT_NEAR(before[i], b, 5 + 12 + 0.5) << i;
    const double jump = i == 0 ? -300.0 : (i == 6 ? 800.0 : 0.0);
    EXPECT_NEAR(after[i], b + jump, 5 + 12 + 0.5) << i;
  }
}

TEST_P(Generated, SpectraComeOneChannelAtATimeWithPeaksAtTheSensors) {
  const SimOptions o = Parse({"--out", "unused", "--protocol", GetParam(), "--channels", "3",
                              "--sensors", "2", "--samples", "4000", "--mode", "spectrum"});
  GeneratorSource gen(o);
  StationSide station(o.format.protocol);
  // Each Next call emits one channel's spectrum, so three calls fill channels 0, 1 and 2.
  for (int i = 0; i < 3; ++i) station.Feed(gen.Next(DeviceMode::kSpectrum));
  station.FeedMarker(o.format.protocol);
  EXPECT_EQ(station.DeviceMode(), kSpectrumMode);
  WavelengthModel model(MakeWaveformConfig(o));
  SpectrumModel axis(MakeSpectrumConfig(o));
  for (int c = 0; c < 3; ++c) {
    const auto spectrum = station.Spectrum(c);
    if (o.format.protocol == kProtocolV10) {
      EXPECT_TRUE(spectrum.empty());
      continue;
    }
    ASSERT_EQ(spectrum.size(), 4000u) << c;
    for (int s = 0; s < 2; ++s) {
      // The highest sample near each sensor's wavelength is the peak's top.
      const int at = axis.SampleAt(model.BaseWavelength(model.FirstPeak(c) + s));
      // Searches 20 samples either side of the expected position. The peak top must lie within two
      // samples of it and exceed 80% of the configured height.
      const auto top = std::max_element(spectrum.begin() + at - 20, spectrum.begin() + at + 21);
      EXPECT_NEAR(top - spectrum.begin(), at, 2) << c << "/" << s;
      EXPECT_GT(*top, 0.8 * o.peakHeight);
    }
    // Far from any peak: the baseline (the stored spectrum is relative to its minimum).
    EXPECT_LT(spectrum[10], 200.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, Generated, ::testing::Values("v1.0", "v1.1", "v2.0"),
                         [](const auto& info) {
                           // Dots are stripped, so "v1.1" becomes the test name "v11".
                           std::string n = info.param;
                           n.erase(std::remove(n.begin(), n.end(), '.'), n.end());
                           return n;
                         });

TEST(Generated, DefaultsLookLikeADeviceInsideTheStationsDefaultRanges) {
  // The station starts with the graph at 1,510,000..1,565,000 pm and draws
  // spectra on a 12-bit scale: a first run must show every grating and whole
  // peaks. Default sizes, the run script's 8 x 10, the largest device.
  constexpr double kSpectrumScale = 4096.0;
  constexpr double kNoiseSigmas = 6.0;
  // The default options, the 8 × 10 run, and the 32 × 30 device are all checked against the same
  // ranges.
  const std::vector<std::vector<std::string>> runs = {
      {"--out", "x"},
      {"--out", "x", "--channels", "8", "--sensors", "10", "--noise-pm", "2"},
      {"--out", "x", "--channels", "32", "--sensors", "30"}};
  for (const auto& args : runs) {
    const SimOptions o = Parse(args);
    WavelengthModel model(MakeWaveformConfig(o));
    // Reach is the farthest a reading may wander from its base: drift plus six noise sigmas.
    const double reach = o.driftPm + kNoiseSigmas * o.noisePm;
    for (int i = 0; i < model.TotalPeaks(); ++i) {
      EXPECT_GE(model.BaseWavelength(i) - reach, config::kDefaultGraphMin)
          << args.size() << "/" << i;
      EXPECT_LE(model.BaseWavelength(i) + reach, config::kDefaultGraphMax)
          << args.size() << "/" << i;
    }
    // The highest spectrum sample (baseline + peak + six sigmas of noise) must stay on the 12-bit
    // scale.
    EXPECT_LT(o.baseline + o.peakHeight + kNoiseSigmas * o.spectrumNoise, kSpectrumScale);
  }
}

TEST(Generated, SameSeedSameStream) {
  const SimOptions o = Parse({"--out", "x", "--channels", "5", "--sensors", "7"});
  // Two generators built from the same options must emit byte-identical frames, so the randomness
  // depends only on the options.
  GeneratorSource a(o), b(o);
  for (int i = 0; i < 50; ++i) {
    const auto x = a.Next(DeviceMode::kWavelength);
    const auto y = b.Next(DeviceMode::kWavelength);
    ASSERT_TRUE(std::equal(x.begin(), x.end(), y.begin(), y.end()));
  }
}

}  // namespace
}  // namespace fbg::sim
