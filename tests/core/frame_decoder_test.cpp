/*
 * Tests for DecodeFrame, which turns one cut frame into table contents and status messages. Each
 * test first sets the protocol version in the shared modes, because the frame layout depends on
 * it. It then decodes hand-built frames and reads back trend rows, presence flags and the sink's
 * messages. Versions 1.0 and 1.1 store a peak as 1,510,000 plus its raw 16-bit value, and version
 * 2.0 stores floats as sent. Spectra are stored relative to their smallest sample, capped at
 * 30,000, and the last test checks random short spectra against a reference for that rule.
 */
#include "core/frame_decoder.h"

#include <algorithm>
#include <random>

#include "tests/core/core_fixture.h"

namespace fbg::test {
namespace {

using Msg = RecordingSink::Message;

class DecoderTest : public CoreTest {
 protected:
  void Decode(const Bytes& frame) { DecodeFrame(frame.data(), frame.size(), Context()); }
  // Collects the first v.last values of the channel's sensor-0 row, where a decoded spectrum is
  // stored.
  std::vector<float> Spectrum(int channel) {
    const TrendRowView v = T().trend.Row(SensorIndex(channel, 0));
    std::vector<float> out;
    for (int i = 0; i < v.last; ++i) out.push_back(v.At(i));
    return out;
  }
};

TEST_F(DecoderTest, WavelengthFrameIsDecodedOnlyAtItsExactLength) {
  T().modes.ProtocolVersion = kProtocolV11;
  const Bytes frame = V1Frame({{0x0000}, {0x1000, 0xFFFF}});
  // 13 bytes is 5 header bytes plus, per channel, one count byte and two bytes per peak: 5 + 3 +
  // 5.
  ASSERT_EQ(frame.size(), 13u);
  // One byte short cuts the last peak and one byte long adds a zero; neither may store a peak or
  // mark channel 0.
  for (int delta : {-1, +1}) {
    Bytes wrong = frame;
    wrong.resize(frame.size() + delta, 0x00);
    Decode(wrong);
  }
  EXPECT_FALSE(Present(0, 0));
  EXPECT_EQ(T().ChannelPresent[0].load(), 0);

  Decode(frame);
  EXPECT_EQ(Last(0, 0), 1510000.0f);
  EXPECT_EQ(Last(1, 0), 1510000.0f + 0x1000);
  EXPECT_EQ(Last(1, 1), 1575535.0f);
  EXPECT_FALSE(Present(0, 1));
  EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(DecoderTest, SerialNumberFrameReportsTheNumberAndDecodesAfterIt) {
  T().modes.ProtocolVersion = kProtocolV10;
  Decode(V1SerialFrame(0x12345678, {{100}}));
  // 0x12345678 is 305,419,896 in decimal, and the peak 100 that follows the serial lands at
  // 1,510,100.
  EXPECT_EQ(sink_.StatusTexts(), std::vector<std::string>{"SN:305419896"});
  EXPECT_EQ(Last(0, 0), 1510100.0f);

  sink_.Clear();
  Decode(V1SerialFrame(0xFFFFFFFF, {}));  // printed as a signed 32-bit value
  EXPECT_EQ(sink_.StatusTexts(), std::vector<std::string>{"SN:-1"});
}

TEST_F(DecoderTest, V20CarriesFloatPeaksAndNeverASerialNumber) {
  T().modes.ProtocolVersion = kProtocolV20;
  Bytes frame = V2Frame({{1549999.5f, 1600000.25f}});
  Decode(frame);
  EXPECT_EQ(Last(0, 0), 1549999.5f);
  EXPECT_EQ(Last(0, 1), 1600000.25f);
  EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(DecoderTest, ChannelAndSensorOverflowTexts) {
  T().modes.ProtocolVersion = kProtocolV11;
  // A channel count of 0x21 is 33, one above the limit, so the frame is rejected with a text.
  Bytes tooManyChannels{0xFF, 0xFF, 0x00, 0x00, 0x21};
  Decode(tooManyChannels);
  EXPECT_EQ(sink_.StatusTexts(), std::vector<std::string>{"CH Count:33 more than MAX CH 32."});

  sink_.Clear();
  std::vector<uint16_t> crowded;
  for (int i = 0; i < 32; ++i) crowded.push_back(static_cast<uint16_t>(1000 * i));
  // Channel 1 carries 32 peaks against a limit of 30; the text numbers channels and sensors from
  // 1, and peaks 0 to 29 are still stored.
  Decode(V1Frame({{5}, crowded, {7}}));
  EXPECT_EQ(sink_.StatusTexts(),
            std::vector<std::string>{"CH 2 sensor 32 more than MAX Sensor 30."});
  EXPECT_EQ(Last(1, 29), 1510000.0f + 29000);
  EXPECT_EQ(Last(2, 0), 1510007.0f);  // the channel after the crowded one is unaffected
}

TEST_F(DecoderTest, ModeSwitchesPostOnceAndResetTheTrendIndexes) {
  T().modes.ProtocolVersion = kProtocolV11;
  Decode(V1Frame({{100}}));
  ASSERT_EQ(T().trend.TrendLast(0), 0);

  // The same spectrum sent twice shows that the mode message is posted on the switch only.
  Decode(V11Spectrum(0, {29500, 29200}));
  Decode(V11Spectrum(0, {29500, 29200}));
  EXPECT_EQ(sink_.Messages(), (std::vector<Msg>{{WindowMessage::ModeChanged, "ResetOS"}}));
  EXPECT_EQ(T().modes.DeviceMode.load(), kSpectrumMode);
  EXPECT_EQ(T().modes.SpectrumRangeReset.load(), 1);
  EXPECT_EQ(T().modes.SpectrumAxisReset.load(), 1);
  // Both samples are below 30,000, so 29,200 is the minimum and the row holds 300 and 0.
  EXPECT_EQ(Spectrum(0), (std::vector<float>{300.0f, 0.0f}));

  sink_.Clear();
  Decode(V1Frame({{200}}));
  EXPECT_EQ(sink_.Messages(), (std::vector<Msg>{{WindowMessage::ModeChanged, "ResetWL"}}));
  EXPECT_EQ(T().modes.DeviceMode.load(), kWavelengthMode);
  // The spectrum row was emptied, so the peak starts sensor 0's row afresh.
  EXPECT_EQ(RowOf(0), std::vector<float>{1510200.0f});
}

TEST_F(DecoderTest, SpectrumMinimumRules) {
  struct Case {
    const char* name;
    Bytes frame;
    std::vector<float> stored;
  };
  // In the fourth case three samples are announced but two are sent, so the third reads 0, the
  // minimum becomes 0 and the two samples keep their values.
  const Case cases[] = {
      {"relative to the smallest sample", V11Spectrum(0, {29500, 29200}), {300.0f, 0.0f}},
      {"never above 30,000", V11Spectrum(0, {40000, 35000}), {10000.0f, 5000.0f}},
      {"samples just above 30,000", V11Spectrum(0, {30500, 30200}), {500.0f, 200.0f}},
      {"missing bytes read as 0", V11Spectrum(0, {40000, 35000}, 3), {40000.0f, 35000.0f, 0.0f}},
  };
  T().modes.ProtocolVersion = kProtocolV11;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decode(c.frame);
    EXPECT_EQ(Spectrum(0), c.stored);
  }
}

TEST_F(DecoderTest, SpectrumLayoutsOfEachVersion) {
  T().modes.ProtocolVersion = kProtocolV20;
  // 30,000 is both the smallest sample and the cap, so the row holds 1,000, 0 and 2,000.
  Decode(V20Spectrum(5, {31000, 30000, 32000}));
  EXPECT_EQ(Spectrum(5), (std::vector<float>{1000.0f, 0.0f, 2000.0f}));
  EXPECT_EQ(T().ChannelPresent[5].load(), 1);

  T().modes.ProtocolVersion = kProtocolV11;
  Bytes withSerial{0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x43};
  PutU16(withSerial, 2);
  PutU16(withSerial, 20010);
  PutU16(withSerial, 20020);
  Decode(withSerial);
  // 20,010 is the smaller sample, so the row holds 0 and 10.
  EXPECT_EQ(Spectrum(3), (std::vector<float>{0.0f, 10.0f}));

  // v1.0 carries no sample count: the channel is marked, nothing is stored.
  T().modes.ProtocolVersion = kProtocolV10;
  Decode(V11Spectrum(7, {30500, 30200}));
  EXPECT_EQ(T().trend.TrendLast(SensorIndex(7, 0)), 0);
  EXPECT_TRUE(Present(7, 0));
  EXPECT_EQ(T().ChannelPresent[7].load(), 1);
}

TEST_F(DecoderTest, SpectrumFailures) {
  T().modes.ProtocolVersion = kProtocolV11;
  T().modes.DeviceMode = kSpectrumMode;
  // Six bytes, one short of the seven a spectrum frame needs, so only the length text is posted.
  Decode(Bytes{0xFF, 0xFF, 0x00, 0x00, 0x40, 0x01});
  EXPECT_EQ(sink_.StatusTexts(), std::vector<std::string>{"无法解析数据,数据长度小于7."});

  sink_.Clear();
  // Channel index 32 passes the count check but has no row: one text naming CH 33 is posted and no
  // channel is marked.
  Decode(V11Spectrum(32, {30100}));  // passes the channel-count check, has no row
  ASSERT_EQ(sink_.StatusTexts().size(), 1u);
  EXPECT_NE(sink_.StatusTexts()[0].find("CH 33"), std::string::npos);
  for (int c = 0; c < kChannelCount; ++c) EXPECT_EQ(T().ChannelPresent[c].load(), 0);
}

TEST_F(DecoderTest, ModeBitsTenAndElevenFollowTheCurrentMode) {
  T().modes.ProtocolVersion = kProtocolV11;
  Bytes frame = V1Frame({{300}});
  // The top bit of byte 4 must not switch modes: the peak is decoded as a wavelength and no
  // message is posted.
  frame[4] |= 0x80;
  Decode(frame);
  EXPECT_EQ(Last(0, 0), 1510300.0f);
  EXPECT_TRUE(sink_.Messages().empty());
}

// The stored spectrum as the rule reads: each of the N announced samples,
// 0 where the frame has no bytes for it, minus the smallest of them and 30,000.
std::vector<float> SpectrumByTheRule(const Bytes& frame, size_t countAt) {
  // Bytes past the frame's end read as 0, matching how the decoder treats announced samples it
  // never received.
  const auto byte = [&](size_t i) { return i < frame.size() ? frame[i] : uint8_t{0}; };
  const uint32_t n = byte(countAt) | (byte(countAt + 1) << 8);
  std::vector<uint32_t> v(n);
  // Starting at 30,000 caps the minimum, so samples all above it are stored less 30,000.
  uint32_t minimum = 30000;
  for (uint32_t i = 0; i < n; ++i) {
    v[i] = byte(countAt + 2 + 2 * i) | (byte(countAt + 3 + 2 * i) << 8);
    minimum = std::min(minimum, v[i]);
  }
  std::vector<float> out;
  // Only kTrendRowCapacity samples fit in the row, though the minimum is taken over all n.
  for (uint32_t i = 0; i < std::min<uint32_t>(n, kTrendRowCapacity); ++i)
    out.push_back(static_cast<float>(v[i]) - static_cast<float>(minimum));
  return out;
}

// Short frames announcing many samples cost their bytes only, yet store what
// the rule says, whatever the row held before: an earlier spectrum, a
// wavelength history of any length, or another short frame.
TEST_F(DecoderTest, ShortSpectraAnnouncingManySamplesStoreWhatTheRuleSays) {
  T().modes.ProtocolVersion = kProtocolV11;
  std::mt19937 rng(21);
  const Bytes hostile{0xFF, 0xFF, 0x00, 0x00, 0x40, 0xFF, 0xFF};  // 65,535 samples, none held
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    Bytes frame;
    switch (rng() % 5) {
      case 0:
        frame = hostile;
        break;
      case 1: {  // a whole spectrum of random length
        // Values from 29,000 to 31,999, so the minimum is sometimes a sample and sometimes the
        // 30,000 cap.
        std::vector<uint16_t> samples(rng() % 13000);
        for (auto& x : samples) x = static_cast<uint16_t>(29000 + rng() % 3000);
        frame = V11Spectrum(0, samples);
        break;
      }
      case 2: {  // announces more than it holds, the last sample maybe half there
        std::vector<uint16_t> samples(rng() % 300);
        for (auto& x : samples) x = static_cast<uint16_t>(1 + rng() % 60000);
        // At least one announced sample has no bytes, so it reads 0 and drags the minimum to 0.
        frame = V11Spectrum(0, samples, static_cast<int>(samples.size() + 1 + rng() % 20000));
        // Losing the last byte leaves the final sample half present.
        if (rng() % 2 && frame.size() > 8) frame.pop_back();
        break;
      }
      default: {  // wavelength frames grow channel 0's history in between
        T().modes.TrendDivisor = kTrendDivisors[rng() % 5];
        for (int k = static_cast<int>(rng() % 400); k >= 0; --k)
          Decode(V1Frame({{static_cast<uint16_t>(rng() % 60000)}}));
        // These rounds skip the check; they only leave a history for the next spectrum to replace.
        continue;
      }
    }
    Decode(frame);
    // 5 is where the sample count sits in a version 1.1 spectrum frame.
    EXPECT_EQ(Spectrum(0), SpectrumByTheRule(frame, 5));
  }
}

}  // namespace
}  // namespace fbg::test
