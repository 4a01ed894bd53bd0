/*
 * Measures and decodes device frames laid out as the protocol table entry chosen by
 * ProtocolVersion says. FrameLengthByHeader gives reassembly a frame's length from its header
 * alone. DecodeFrame posts any serial number, follows a mode switch carried in the channel byte's
 * top two bits, then passes the frame to DecodePeaks, which turns each channel's peaks into
 * wavelengths for AssignChannel, or to DecodeSpectrum, which writes one channel's samples into its
 * spectrum row. Status lines go to the message sink; table stores are relaxed.
 */
#include "core/frame_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/peak_assignment.h"
#include "core/protocol.h"

namespace fbg {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr uint32_t kSpectrumInitialMinimum = 30000;
constexpr size_t kSpectrumMinimumLength = 7;

// Little-endian reads; U8, U16 and U32 read 0 for bytes past the end, so a short frame yields
// zeros rather than a read beyond it.
class FrameBytes {
 public:
  FrameBytes(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  size_t size() const { return n_; }
  uint8_t U8(size_t i) const { return i < n_ ? p_[i] : 0; }
  uint16_t U16(size_t i) const { return static_cast<uint16_t>(U8(i) | (U8(i + 1) << 8)); }
  uint32_t U32(size_t i) const {
    return static_cast<uint32_t>(U16(i)) | (static_cast<uint32_t>(U16(i + 2)) << 16);
  }
  // For fields known to lie inside the frame.
  uint16_t U16In(size_t i) const { return static_cast<uint16_t>(p_[i] | (p_[i + 1] << 8)); }
  float F32In(size_t i) const {
    float f;
    std::memcpy(&f, p_ + i, sizeof f);  // little-endian host
    return f;
  }

 private:
  const uint8_t* p_;
  size_t n_;
};

template <typename... Args>
void PostStatus(const DecodeContext& ctx, const char* format, Args... args) {
  char text[96];
  // snprintf returns the untruncated length, or a negative value on error; clamping to 0..95 keeps
  // the view inside the buffer, short of its terminator.
  const int n = std::snprintf(text, sizeof text, format, args...);
  ctx.sink.Post(WindowMessage::StatusText,
                std::string_view(text, static_cast<size_t>(std::clamp(n, 0, 95))));
}

// Only a change is followed: mode 0 in spectrum mode goes to wavelength mode, mode 1 in wavelength
// mode to spectrum mode; any other pair leaves everything as it is.
void FollowModeSwitch(const DecodeContext& ctx, uint8_t mode) {
  ModeFlags& m = ctx.tables.modes;
  const int32_t current = m.DeviceMode.load(kRelaxed);
  if (mode == 0 && current == kSpectrumMode) {
    m.DeviceMode.store(kWavelengthMode, kRelaxed);
    ctx.sink.Post(WindowMessage::ModeChanged, "ResetWL");
    ResetTrendIndexes(ctx.tables);
  } else if (mode == 1 && current == kWavelengthMode) {
    m.SpectrumRangeReset.store(1, kRelaxed);
    m.DeviceMode.store(kSpectrumMode, kRelaxed);
    ctx.sink.Post(WindowMessage::ModeChanged, "ResetOS");
    ResetTrendIndexes(ctx.tables);
    m.SpectrumAxisReset.store(1, kRelaxed);
  }
}

void DecodePeaks(const DecodeContext& ctx, const FrameBytes& f, size_t header, int d,
                 const ProtocolLayout& protocol) {
  const size_t width = protocol.peakWidth;
  const bool floats = protocol.peaks == PeakEncoding::kFloat32;
  size_t total = 0;
  for (int c = 0; c < d; ++c) total += f.U8(header + c);
  // The length must match exactly, or the whole frame is dropped without a message; for example d
  // = 2, counts 3 and 1, width 2 give header + 2 + 8 bytes.
  if (f.size() != header + d + width * total) return;

  const size_t peaksAt = header + d;
  size_t first = 0;
  float wl[kSensorsPerChannel];
  for (int c = 0; c < d; ++c) {
    const int count = f.U8(header + c);
    int used = count;
    // Beyond 30 peaks only the first 30 are assigned, yet first still advances by the full count,
    // so the next channel starts at its own peaks.
    if (count > kSensorsPerChannel) {
      PostStatus(ctx, "CH %d sensor %d more than MAX Sensor %d.", c + 1, count, kSensorsPerChannel);
      used = kSensorsPerChannel;
    }
    // The length check above keeps every peak inside the frame.
    const size_t at = peaksAt + width * first;
    if (floats) {
      for (int j = 0; j < used; ++j) wl[j] = f.F32In(at + 4 * static_cast<size_t>(j));
    } else {
      for (int j = 0; j < used; ++j) {
        // The 16-bit form carries an offset that is added to kV1WavelengthBase.
        wl[j] = kV1WavelengthBase + static_cast<float>(f.U16In(at + 2 * static_cast<size_t>(j)));
      }
    }
    AssignChannel(ctx, c, wl, used);
    first += count;
  }
}

// header: where the sample count follows the ChannelByte.
void DecodeSpectrum(const DecodeContext& ctx, const FrameBytes& f, const ProtocolLayout& protocol,
                    size_t header, int ch) {
  if (f.size() < kSpectrumMinimumLength) {
    ctx.sink.Post(WindowMessage::StatusText, "无法解析数据,数据长度小于7.");
    return;
  }
  if (ch >= kChannelCount) {
    PostStatus(ctx, "Spectrum of CH %d ignored: the station has %d channels.", ch + 1,
               kChannelCount);
    return;
  }
  uint32_t count = 0;
  size_t samplesAt = 0;
  if (protocol.spectrumSampleCount) {
    count = f.U16(header);
    samplesAt = header + kSampleCountWidth;
  }  // without a sample count nothing is stored.

  Tables& t = ctx.tables;
  const int slot = SensorIndex(ch, 0);
  std::atomic<float>* row = t.trend.SpectrumSamples(slot);
  // A count above the row's capacity is cut to kTrendRowCapacity samples.
  const uint32_t stored = std::min<uint32_t>(count, kTrendRowCapacity);
  // Only the samples the frame holds are scanned, so a short frame that
  // announces 65,535 samples costs no more than its bytes. A sample wholly
  // past the end reads as 0 and so sets the minimum to 0.
  const size_t bytesFromSamples = f.size() > samplesAt ? f.size() - samplesAt : 0;
  // Rounded up, so a trailing partial sample counts too; with a sample width of 2, 5 bytes after
  // samplesAt give 3.
  const uint32_t touched = std::min<uint32_t>(
      count, static_cast<uint32_t>((bytesFromSamples + kSampleWidth - 1) / kSampleWidth));
  // When the frame holds fewer samples than it announces, the missing ones read as 0, so the
  // minimum starts at 0; otherwise it starts at kSpectrumInitialMinimum, which caps the base.
  uint32_t minimum = touched < count ? 0 : kSpectrumInitialMinimum;
  for (uint32_t i = 0; i < touched; ++i) {
    minimum = std::min<uint32_t>(minimum, f.U16(samplesAt + kSampleWidth * i));
  }
  const float base = static_cast<float>(minimum);
  const uint32_t fromFrame = std::min(touched, stored);
  for (uint32_t i = 0; i < fromFrame; ++i) {
    const float v = static_cast<float>(f.U16(samplesAt + kSampleWidth * i));
    // Each stored sample is its value minus the frame's minimum, so the lowest sample stores as 0.
    row[i].store(v - base, kRelaxed);
  }
  // Past the frame's end samples read as 0, and the minimum is then 0 too.
  t.trend.ZeroSpectrumFrom(slot, static_cast<int32_t>(fromFrame), static_cast<int32_t>(stored));
  t.sensors.SensorPresent[slot].store(1, kRelaxed);
  t.ChannelPresent[ch].store(1, kRelaxed);
  // Published last, after the samples and the presence flags are stored.
  t.trend.PublishSpectrum(slot, static_cast<int32_t>(stored));
}

}  // namespace

// An empty result while the bytes needed are not yet there or the header cannot be used; otherwise
// the full length, with the second field true for a spectrum frame.
HeaderLength FrameLengthByHeader(const uint8_t* frame, size_t available, int32_t version,
                                 int32_t deviceMode) {
  const ProtocolLayout* protocol = ProtocolById(version);
  if (protocol == nullptr) return {};
  if (protocol->serialForm && available <= kFrameTypeAt) return {};
  const bool withSerial = protocol->serialForm && frame[kFrameTypeAt] == kFrameTypeSerial;
  const size_t channelAt = ChannelByteAt(*protocol, withSerial);
  if (available <= channelAt) return {};
  const uint8_t mode = frame[channelAt] >> 6;
  const int d = frame[channelAt] & 0x3F;
  if (d > kChannelCount) return {};  // dropped whatever its length: wait for the next marker
  // Mode 2 or 3 in the channel byte keeps the device's current mode.
  const int32_t decodeMode = mode == 0 ? kWavelengthMode : (mode == 1 ? kSpectrumMode : deviceMode);
  const size_t header = channelAt + 1;
  if (decodeMode == kWavelengthMode) {
    if (available < header + d) return {};
    size_t total = 0;
    for (int c = 0; c < d; ++c) total += frame[header + c];
    return {header + d + protocol->peakWidth * total, false};
  }
  // Without a sample count the length cannot be known from the header, so the header itself, at
  // least kSpectrumMinimumLength, is taken.
  if (!protocol->spectrumSampleCount) return {std::max(kSpectrumMinimumLength, header), true};
  if (available < header + kSampleCountWidth) return {};
  // A little-endian count: bytes 0x10 0x00 give 16 samples.
  const size_t count = static_cast<size_t>(frame[header] | (frame[header + 1] << 8));
  return {std::max(kSpectrumMinimumLength, header + kSampleCountWidth + kSampleWidth * count),
          true};
}

void DecodeFrame(const uint8_t* frame, size_t length, const DecodeContext& ctx) {
  // Reassembly cuts no frame for a version the table does not have.
  const ProtocolLayout* protocol = ProtocolById(ctx.tables.modes.ProtocolVersion.load(kRelaxed));
  if (protocol == nullptr) return;
  const FrameBytes f(frame, length);
  const bool withSerial = protocol->serialForm && f.U8(kFrameTypeAt) == kFrameTypeSerial;
  if (withSerial) {
    // The serial is read as int32 and widened to long for %ld, so a value above 2^31 - 1 prints as
    // negative.
    PostStatus(ctx, "SN:%ld", static_cast<long>(static_cast<int32_t>(f.U32(kSerialNumberAt))));
  }
  const size_t channelAt = ChannelByteAt(*protocol, withSerial);
  const uint8_t channelByte = f.U8(channelAt);
  const uint8_t mode = channelByte >> 6;
  const int d = channelByte & 0x3F;
  // The switch is followed before the channel count is checked, so a frame refused below still
  // changes the mode.
  FollowModeSwitch(ctx, mode);

  if (d > kChannelCount) {
    PostStatus(ctx, "CH Count:%d more than MAX CH %d.", d, kChannelCount);
    return;
  }
  const size_t header = channelAt + 1;
  // DeviceMode is read after FollowModeSwitch, so a frame announcing mode 0 or 1 is decoded in
  // that mode.
  if (ctx.tables.modes.DeviceMode.load(kRelaxed) == kWavelengthMode) {
    DecodePeaks(ctx, f, header, d, *protocol);
  } else {
    // In spectrum mode the low six bits are passed on as the channel number rather than as a
    // channel count.
    DecodeSpectrum(ctx, f, *protocol, header, d);
  }
}

}  // namespace fbg
