#include "tools/fbg_sim/frame_encoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace fbg::sim {
namespace {

constexpr uint8_t kMarkerByte = 0xFF;
constexpr uint8_t kSpectrumModeBits = 0x40;  // ChannelByte bits 7-6 = 01
constexpr uint8_t kFrameTypeSerial = 1;

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

bool HasSerial(const FrameFormat& f) {
  return f.protocol != kProtocolV20 && f.serialNumber.has_value();
}

// Marker and the header bytes in front of the ChannelByte; returns the
// ChannelByte's offset.
size_t WriteHeader(uint8_t* dst, const FrameFormat& f) {
  if (f.protocol == kProtocolV20) {
    std::memset(dst, kMarkerByte, 4);
    dst[4] = 0;
    dst[5] = 0;
    return 6;
  }
  dst[0] = kMarkerByte;
  dst[1] = kMarkerByte;
  dst[3] = 0;
  if (HasSerial(f)) {
    dst[2] = kFrameTypeSerial;
    PutU32(dst + 4, *f.serialNumber);
    return 8;
  }
  dst[2] = 0;  // any frame type but 1
  return 4;
}

size_t ChannelByteOffset(const FrameFormat& f) {
  if (f.protocol == kProtocolV20) return 6;
  return HasSerial(f) ? 8 : 4;
}

}  // namespace

size_t MarkerLength(ProtocolVersionId p) { return p == kProtocolV20 ? 4 : 2; }

size_t MaxFrameLength(ProtocolVersionId p) { return kStationReceiveBuffer - MarkerLength(p); }

bool SerialNumberIsSafe(uint32_t n) {
  for (int i = 0; i < 3; ++i) {
    if (((n >> (8 * i)) & 0xFFFF) == 0xFFFF) return false;
  }
  return true;
}

size_t WavelengthFrameSize(const FrameFormat& f, int channels, int peaks) {
  const size_t peakSize = f.protocol == kProtocolV20 ? 4 : 2;
  return ChannelByteOffset(f) + 1 + static_cast<size_t>(channels) +
         peakSize * static_cast<size_t>(peaks);
}

size_t SpectrumFrameSize(const FrameFormat& f, int samples) {
  return ChannelByteOffset(f) + 1 + 2 + 2 * static_cast<size_t>(samples);
}

size_t EncodeWavelengthFrame(uint8_t* dst, const FrameFormat& f, std::span<const uint8_t> counts,
                             std::span<const float> wavelengthsPm) {
  const size_t cb = WriteHeader(dst, f);
  dst[cb] = static_cast<uint8_t>(counts.size() & 0x3F);  // mode bits 00
  uint8_t* p = dst + cb + 1;
  std::memcpy(p, counts.data(), counts.size());
  p += counts.size();
  const size_t n = wavelengthsPm.size();
  const float* wl = wavelengthsPm.data();
  if (f.protocol == kProtocolV20) {
    for (size_t i = 0; i < n; ++i) {
      float x = wl[i];
      // Negative floats (top byte >= 0x80) and NaN could start a marker.
      if (!(x >= 0.0f)) x = 0.0f;
      if (std::isinf(x)) x = 0.0f;
      uint32_t bits;
      std::memcpy(&bits, &x, 4);
      PutU32(p + 4 * i, bits);
    }
    p += 4 * n;
  } else {
    if constexpr (std::endian::native == std::endian::little) {
      // Stored as whole 16-bit words (the layout is little-endian), in a loop
      // the compiler vectorises; a flat-out run spends most of its time here.
      for (size_t i = 0; i < n; ++i) {
        const uint16_t w = V1Offset(wl[i]);
        std::memcpy(p + 2 * i, &w, 2);
      }
    } else {
      for (size_t i = 0; i < n; ++i) PutU16(p + 2 * i, V1Offset(wl[i]));
    }
    p += 2 * n;
  }
  return static_cast<size_t>(p - dst);
}

size_t EncodeSpectrumFrame(uint8_t* dst, const FrameFormat& f, int channel,
                           std::span<const uint16_t> samples) {
  const size_t cb = WriteHeader(dst, f);
  dst[cb] = static_cast<uint8_t>(kSpectrumModeBits | (channel & 0x3F));
  const size_t n = samples.size();
  PutU16(dst + cb + 1, static_cast<uint16_t>(n > kMaxSafeWord ? kMaxSafeWord : n));
  uint8_t* p = dst + cb + 3;
  const uint16_t* s = samples.data();
  for (size_t i = 0; i < n; ++i) PutU16(p + 2 * i, s[i] > kMaxSafeWord ? kMaxSafeWord : s[i]);
  return cb + 3 + 2 * n;
}

}  // namespace fbg::sim
