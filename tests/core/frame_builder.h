/*
 * Builds device frames as byte vectors. Each frame starts with 0xFF bytes, two for v1.x and four
 * for v2.0, followed by header bytes. Then comes a channel count, or a channel byte with 0x40 set
 * for a spectrum. After that come the peak counts and the peaks or samples. Multi-byte values go
 * low byte first, and Concat joins frames into one stream.
 */
#pragma once
// Builds device frames byte by byte for the core tests.

#include <cstdint>
#include <cstring>
#include <vector>

namespace fbg::test {

using Bytes = std::vector<uint8_t>;

// Low byte first: 0x1234 is written as 0x34, 0x12.
inline void PutU16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutF32(Bytes& b, float f) {
  uint8_t raw[4];
  // The float's bytes go in the host's byte order.
  std::memcpy(raw, &f, 4);
  b.insert(b.end(), raw, raw + 4);
}

// v1.x wavelength frame without serial number; peaks are offsets from 1,510,000 pm.
inline Bytes V1Frame(const std::vector<std::vector<uint16_t>>& channels, uint8_t type = 0) {
  // Marker, frame type, a zero byte, then the channel count; counts above 255 keep only their low
  // byte.
  Bytes b{0xFF, 0xFF, type, 0x00, static_cast<uint8_t>(channels.size())};
  for (const auto& c : channels) b.push_back(static_cast<uint8_t>(c.size()));
  // All peak counts come first, then every channel's peaks in channel order.
  for (const auto& c : channels)
    for (uint16_t p : c) PutU16(b, p);
  return b;
}

inline Bytes V1SerialFrame(uint32_t serial, const std::vector<std::vector<uint16_t>>& channels) {
  Bytes b{0xFF, 0xFF, 0x01, 0x00};
  // The serial number sits, low byte first, between the header and the channel count.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(serial >> (8 * i)));
  b.push_back(static_cast<uint8_t>(channels.size()));
  for (const auto& c : channels) b.push_back(static_cast<uint8_t>(c.size()));
  for (const auto& c : channels)
    for (uint16_t p : c) PutU16(b, p);
  return b;
}

inline Bytes V2Frame(const std::vector<std::vector<float>>& channels) {
  Bytes b{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, static_cast<uint8_t>(channels.size())};
  for (const auto& c : channels) b.push_back(static_cast<uint8_t>(c.size()));
  for (const auto& c : channels)
    for (float p : c) PutF32(b, p);
  return b;
}

// v1.1 spectrum frame without serial number.
inline Bytes V11Spectrum(uint8_t channel, const std::vector<uint16_t>& samples,
                         int announced = -1) {
  Bytes b{0xFF, 0xFF, 0x00, 0x00, static_cast<uint8_t>(0x40 | channel)};
  // announced can state a count other than the samples given, such as 5 with a single sample, to
  // build a spectrum shorter than its header says.
  PutU16(b, static_cast<uint16_t>(announced < 0 ? samples.size() : announced));
  for (uint16_t s : samples) PutU16(b, s);
  return b;
}

inline Bytes V20Spectrum(uint8_t channel, const std::vector<uint16_t>& samples) {
  Bytes b{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, static_cast<uint8_t>(0x40 | channel)};
  PutU16(b, static_cast<uint16_t>(samples.size()));
  for (uint16_t s : samples) PutU16(b, s);
  return b;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace fbg::test
