// The encoder against the layouts, byte by byte, and round trips through the
// station's reassembly and decoder for every protocol version and mode.

#include "tools/fbg_sim/frame_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/message_sink.h"
#include "tests/sim/station_side.h"
#include "tools/fbg_sim/sim_options.h"

namespace fbg::sim {
namespace {

using test::StationSide;

// Builds one wavelength frame the way a device would send it: the buffer is sized by
// WavelengthFrameSize from the channel count and the total peak count, and the encoder must fill
// exactly that many bytes.
std::vector<uint8_t> Wavelength(const FrameFormat& f, std::vector<uint8_t> counts,
                                std::vector<float> wl) {
  std::vector<uint8_t> out(
      WavelengthFrameSize(f, static_cast<int>(counts.size()), static_cast<int>(wl.size())));
  const size_t n = EncodeWavelengthFrame(out.data(), f, counts, wl);
  // A mismatch here means the size function and the encoder disagree on the layout, which every
  // byte-level test below would otherwise report as a confusing content difference.
  EXPECT_EQ(n, out.size());
  return out;
}

// Same pattern for one spectrum frame of a single channel: sized by SpectrumFrameSize from the
// sample count, and the encoder's returned length must equal the buffer size.
std::vector<uint8_t> Spectrum(const FrameFormat& f, int channel, std::vector<uint16_t> samples) {
  std::vector<uint8_t> out(SpectrumFrameSize(f, static_cast<int>(samples.size())));
  const size_t n = EncodeSpectrumFrame(out.data(), f, channel, samples);
  EXPECT_EQ(n, out.size());
  return out;
}

// ---- layouts, byte for byte ------------------------------------------------

TEST(FrameLayout, V11WavelengthFrame) {
  // Two channels with 1 and 2 peaks: 5 + 2 + 3 x 2 = 13 bytes.
  const auto bytes = Wavelength({kProtocolV11, {}}, {1, 2}, {1'510'000, 1'510'258, 1'575'279});
  // Marker FF FF, then 00 00, the channel count 2, and the per-channel counts 1 and 2. Each peak
  // is its offset from 1,510,000 pm as a 16-bit little-endian word: 258 gives 02 01, and 65,279
  // gives FF FE.
  const std::vector<uint8_t> expected = {0xFF, 0xFF, 0x00, 0x00, 0x02, 0x01, 0x02,
                                         0x00, 0x00, 0x02, 0x01, 0xFF, 0xFE};
  EXPECT_EQ(bytes, expected);
}

TEST(FrameLayout, V11SerialNumberForm) {
  // With a serial number, the word after the marker becomes 01 00 and the four serial bytes follow
  // least significant first, so the channel count moves from byte 4 to byte 8.
  const auto bytes = Wavelength({kProtocolV11, 0x12345678u}, {1}, {1'510'001});
  const std::vector<uint8_t> expected = {0xFF, 0xFF, 0x01, 0x00, 0x78, 0x56,
                                         0x34, 0x12, 0x01, 0x01, 0x01, 0x00};
  EXPECT_EQ(bytes, expected);
}

// In v2.0 the marker is four FF bytes and each peak is the raw 4-byte float, so 1,550,123.5 pm is
// sent unrounded.
TEST(FrameLayout, V20WavelengthFrame) {
  const float wl = 1'550'123.5f;
  const auto bytes = Wavelength({kProtocolV20, {}}, {0, 1}, {wl});
  ASSERT_EQ(bytes.size(), 7u + 2u + 4u);
  const std::vector<uint8_t> head = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00, 0x01};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
  // Only the lowest and highest float bytes are compared. That is enough to show the bits are
  // stored little-endian and unscaled.
  uint32_t bits = 0;
  std::memcpy(&bits, &wl, 4);
  EXPECT_EQ(bytes[9], bits & 0xFF);
  EXPECT_EQ(bytes[12], bits >> 24);
}

TEST(FrameLayout, SpectrumFrames) {
  // ChannelByte 01cccccc, N, samples: at 4/5/7 (v1.1), 8/9/11 (serial), 6/7/9 (v2.0).
  const auto v11 = Spectrum({kProtocolV11, {}}, 3, {0x0102, 0x0304});
  // 0x43 is the 01 tag in the top two bits with channel 3 below them. The sample count 2 and each
  // sample are 16-bit little-endian words.
  EXPECT_EQ(v11, (std::vector<uint8_t>{0xFF, 0xFF, 0x00, 0x00, 0x43, 0x02, 0x00, 0x02, 0x01, 0x04,
                                       0x03}));
  const auto sn = Spectrum({kProtocolV11, 7u}, 0, {5});
  EXPECT_EQ(sn, (std::vector<uint8_t>{0xFF, 0xFF, 0x01, 0x00, 0x07, 0x00, 0x00, 0x00, 0x40, 0x01,
                                      0x00, 0x05, 0x00}));
  const auto v20 = Spectrum({kProtocolV20, {}}, 31, {0xFFFF});
  EXPECT_EQ(v20, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x5F, 0x01, 0x00, 0xFF,
                                       0xFE}));  // 0xFFFF clamped to 0xFEFF
}

// ---- no marker inside a payload ---------------------------------------------

// Start positions of markers in a stream, the way the station finds them.
std::vector<size_t> MarkerStarts(const std::vector<uint8_t>& s, size_t m) {
  std::vector<size_t> starts;
  // Scans the way the station does, without overlap: after a match the search resumes m bytes
  // later. Six FF bytes with m = 4 therefore count as one marker at 0, not three.
  for (size_t k = 0; k + m <= s.size();) {
    if (std::all_of(s.begin() + static_cast<long>(k), s.begin() + static_cast<long>(k + m),
                    [](uint8_t b) { return b == 0xFF; })) {
      starts.push_back(k);
      k += m;
    } else {
      ++k;
    }
  }
  return starts;
}

// Two hundred frame pairs per protocol must yield exactly 400 markers, one per frame. Any payload
// byte pair that looked like a marker would raise the count.
TEST(FrameLayout, ExtremeValuesNeverFormAMarker) {
  // A fixed seed keeps the random wavelengths, and therefore any failure, reproducible.
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> any(-1e7f, 1e7f);
  for (ProtocolVersionId p : {kProtocolV10, kProtocolV11, kProtocolV20}) {
    std::vector<uint8_t> stream;
    for (int frame = 0; frame < 200; ++frame) {
      std::vector<float> wl(60);
      for (float& x : wl) x = any(gen);
      // Values right at the top of the v1.x range and NaN/inf/negative floats.
      wl[0] = 1'575'535.0f;
      wl[1] = 1'575'279.4f;
      wl[2] = std::nanf("");
      wl[3] = -INFINITY;
      wl[4] = -0.0f;
      wl[5] = 3.4e38f;
      const auto f = Wavelength({p, {}}, {30, 30}, wl);
      stream.insert(stream.end(), f.begin(), f.end());
      // Samples of 0xFFFF would encode as FF FF unless the encoder clamps them, as the v2.0
      // spectrum layout above shows.
      std::vector<uint16_t> samples(50, 0xFFFF);
      const auto s = Spectrum({p, {}}, 1, samples);
      stream.insert(stream.end(), s.begin(), s.end());
    }
    // MarkerLength picks the marker size per protocol: two bytes in the v1.1 layouts above, four
    // in v2.0.
    EXPECT_EQ(MarkerStarts(stream, MarkerLength(p)).size(), 400u) << ProtocolById(p)->name;
  }
}

// A serial is unsafe only when two adjacent bytes are both FF. In 0xFF00FF00 the FF bytes
// alternate with zeros, so it is accepted.
TEST(FrameLayout, SerialNumbersWithFfFfAreUnsafe) {
  EXPECT_TRUE(SerialNumberIsSafe(0x12345678u));
  EXPECT_TRUE(SerialNumberIsSafe(0xFF00FF00u));
  EXPECT_FALSE(SerialNumberIsSafe(0xFFFF0000u));
  EXPECT_FALSE(SerialNumberIsSafe(0x00FFFF00u));
  EXPECT_FALSE(SerialNumberIsSafe(0x0000FFFFu));
  EXPECT_FALSE(SerialNumberIsSafe(0xFFFFFFFFu));
}

// ---- round trips through the station ----------------------------------------

struct RoundTripCase {
  std::string name;
  ProtocolVersionId protocol;
  std::optional<uint32_t> serial;
};

// Lets gtest print a case by its short name instead of dumping the struct's bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {
 protected:
  FrameFormat Format() const { return {GetParam().protocol, GetParam().serial}; }
  ProtocolVersionId P() const { return GetParam().protocol; }
};

// What the station must read back for a peak sent as wl.
float Expected(ProtocolVersionId p, float wl) {
  if (p == kProtocolV20) return wl;
  const double offset = std::clamp(std::round(static_cast<double>(wl) - 1'510'000.0), 0.0, 65279.0);
  return static_cast<float>(1'510'000.0 + offset);
}

TEST_P(RoundTrip, WavelengthFramesFillTheTables) {
  StationSide station(P());
  // 32 channels with 0..30 peaks; ascending wavelengths within a channel.
  std::vector<uint8_t> counts;
  std::vector<float> wl;
  for (int c = 0; c < 32; ++c) {
    // Since 7 and 31 share no factor, channels 0..30 get every peak count from 0 to 30 exactly
    // once (c = 5 gives 35 % 31 = 4), and channel 31 wraps to 0.
    const int n = (c * 7) % 31;
    counts.push_back(static_cast<uint8_t>(n));
    for (int s = 0; s < n; ++s) wl.push_back(1'520'000.0f + 1600.0f * s + 13.25f * c);
  }
  std::vector<uint8_t> stream = Wavelength(Format(), counts, wl);
  // The tables must end up holding the second frame, so the expected values are taken from the
  // shifted wavelengths.
  for (float& x : wl) x += 100.0f;  // a second frame, decoded after the first
  const auto second = Wavelength(Format(), counts, wl);
  stream.insert(stream.end(), second.begin(), second.end());
  station.Feed(stream);
  // The trailing marker closes the second frame so that it is decoded too, which is why two frames
  // are counted.
  station.FeedMarker(P());
  EXPECT_EQ(station.FramesDecoded(), 2u);
  size_t i = 0;
  for (int c = 0; c < 32; ++c) {
    for (int s = 0; s < 30; ++s) {
      // Slots beyond a channel's count must stay empty. i walks wl in the same channel-by-channel
      // order that the encoder consumed it.
      if (s < counts[static_cast<size_t>(c)]) {
        ASSERT_TRUE(station.Present(c, s)) << c << "/" << s;
        EXPECT_EQ(station.Wavelength(c, s), Expected(P(), wl[i++])) << c << "/" << s;
      } else {
        EXPECT_FALSE(station.Present(c, s)) << c << "/" << s;
      }
    }
  }
  const auto texts = station.sink().StatusTexts();
  if (GetParam().serial) {
    ASSERT_FALSE(texts.empty());
    // The serial is shown as a signed 32-bit number, so 0xFE00FE01 appears negative in the text.
    EXPECT_EQ(texts.front(), "SN:" + std::to_string(static_cast<int32_t>(*GetParam().serial)));
  } else {
    EXPECT_TRUE(texts.empty());
  }
}

TEST_P(RoundTrip, SpectrumFramesSwitchModeAndStoreSamples) {
  StationSide station(P());
  std::vector<uint16_t> samples;
  // The smallest sample is 1000, at i = 0. Every value stays below 21,000, so none reaches the
  // clamp.
  for (int i = 0; i < 3000; ++i) samples.push_back(static_cast<uint16_t>(1000 + (i * 37) % 20000));
  auto stream = Spectrum(Format(), 5, samples);
  // Encoded now but fed only after the spectrum has been checked, to test the switch back to
  // wavelength mode.
  const auto wl = Wavelength(Format(), {1}, {1'530'000.0f});
  station.Feed(stream);
  station.FeedMarker(P());
  EXPECT_EQ(station.DeviceMode(), kSpectrumMode);
  const auto spectrum = station.Spectrum(5);
  if (P() == kProtocolV10) {
    EXPECT_TRUE(spectrum.empty());  // v1.0 carries no sample count the station reads
  } else {
    ASSERT_EQ(spectrum.size(), samples.size());
    // The station stores samples relative to their minimum, capped at 30,000. Here m is 1000, so
    // sample 1037 is read back as 37.
    const uint16_t m = std::min<uint16_t>(30000, *std::min_element(samples.begin(), samples.end()));
    for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(spectrum[i], samples[i] - m) << i;
  }
  // A wavelength frame switches back.
  station.Feed(wl);
  station.FeedMarker(P());
  EXPECT_EQ(station.DeviceMode(), kWavelengthMode);
  std::vector<std::string> modes;
  for (const auto& m : station.sink().Messages()) {
    if (m.kind == WindowMessage::ModeChanged) modes.push_back(m.text);
  }
  // Exactly two mode messages must arrive, in order: one on entering spectrum mode and one on
  // leaving it.
  EXPECT_EQ(modes, (std::vector<std::string>{"ResetOS", "ResetWL"}));
}

// 305419896 is 0x12345678. 0xFE00FE01 sets the top bit without any adjacent FF FF pair, which
// covers the negative serial text.
INSTANTIATE_TEST_SUITE_P(Protocols, RoundTrip,
                         ::testing::Values(RoundTripCase{"v10", kProtocolV10, {}},
                                           RoundTripCase{"v10_serial", kProtocolV10, 305419896u},
                                           RoundTripCase{"v11", kProtocolV11, {}},
                                           RoundTripCase{"v11_serial", kProtocolV11, 305419896u},
                                           RoundTripCase{"v11_serial_high", kProtocolV11,
                                                         0xFE00FE01u},
                                           RoundTripCase{"v20", kProtocolV20, {}}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace fbg::sim
