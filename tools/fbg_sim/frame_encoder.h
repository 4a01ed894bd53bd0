#pragma once
// The device side of the frame layouts: wavelength frames of protocol v1.0,
// v1.1 (with or without the serial number) and v2.0, and spectrum frames.
// Written from the layouts alone: it takes only the versions' ids and names
// from the station's protocol table (core/protocol.h) and none of its offsets,
// so that a round trip checks the decoder against an encoder of its own.
//
// The format has no escaping: a frame ends where the next start marker begins
// (0xFF 0xFF for v1.x, four 0xFF for v2.0), so payload bytes that happen to
// form a marker cut the frame there and the station drops both pieces. The
// encoder therefore never writes such bytes:
//  - v1.x peak offsets and all 16-bit spectrum samples are clamped to 0xFEFF.
//    Their high byte is then at most 0xFE, so no two adjacent payload bytes
//    are both 0xFF and the frame never ends in 0xFF (which would join the next
//    marker one byte early). For v1.x peaks this caps the wavelength at
//    1,575,279 pm instead of 1,575,535 pm.
//  - v2.0 peaks are clamped to finite values >= 0. The top byte of a positive
//    float is at most 0x7F, so a peak holds at most three 0xFF in a row and
//    can never complete a four-byte marker, alone or with its neighbours.
//  - Serial numbers whose bytes hold 0xFF 0xFF are refused (SerialNumberIsSafe).
// Header bytes the station does not interpret are written as 0.
//
// Thread rules: pure functions over caller-owned memory; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/protocol.h"

namespace fbg::sim {

inline constexpr int kMaxChannels = 32;
inline constexpr int kMaxSensorsPerChannel = 30;

// v1.x peaks travel as offsets from this wavelength (pm).
inline constexpr double kV1BaseWavelengthPm = 1'510'000.0;
// Largest 16-bit value the encoder writes (see above).
inline constexpr uint16_t kMaxSafeWord = 0xFEFF;
inline constexpr double kV1MaxWavelengthPm = kV1BaseWavelengthPm + kMaxSafeWord;  // 1,575,279

// Station limits a frame must respect to be decoded at all: the reassembly
// buffer holds a frame plus the next frame's marker, and one UDP datagram is
// received into 12,800 bytes.
inline constexpr size_t kStationReceiveBuffer = 13'312;
inline constexpr size_t kStationDatagramLimit = 12'800;

struct FrameFormat {
  ProtocolVersionId protocol = kProtocolV11;
  // v1.0/v1.1 only: frame type 1 with this serial number at offset 4.
  std::optional<uint32_t> serialNumber;
};

size_t MarkerLength(ProtocolVersionId p);
// The longest frame the station can cut (its buffer minus the next marker).
size_t MaxFrameLength(ProtocolVersionId p);

// True when the four little-endian bytes of n hold no adjacent 0xFF pair.
bool SerialNumberIsSafe(uint32_t n);

// Bytes of a wavelength frame with `channels` peak counts and `peaks` peaks.
size_t WavelengthFrameSize(const FrameFormat& f, int channels, int peaks);
// Bytes of a spectrum frame with `samples` samples.
size_t SpectrumFrameSize(const FrameFormat& f, int samples);

// Writes a wavelength frame to dst (WavelengthFrameSize bytes must be free)
// and returns its length. counts[c] is the peak count of channel c
// (counts.size() <= 32, each <= 30 for the station to take them all);
// wavelengthsPm holds the peaks channel by channel, sum(counts) of them.
size_t EncodeWavelengthFrame(uint8_t* dst, const FrameFormat& f, std::span<const uint8_t> counts,
                             std::span<const float> wavelengthsPm);

// Writes the spectrum frame of channel (0..63) to dst and returns its length.
// v1.0 has no defined spectrum layout of its own; it is sent as v1.1 (the
// station reads no samples from it).
size_t EncodeSpectrumFrame(uint8_t* dst, const FrameFormat& f, int channel,
                           std::span<const uint16_t> samples);

// The 16-bit v1.x word for a wavelength, clamped to 0..kMaxSafeWord.
inline uint16_t V1Offset(float wavelengthPm) {
  constexpr float kTop = static_cast<float>(kMaxSafeWord);
  float x = wavelengthPm - static_cast<float>(kV1BaseWavelengthPm);
  // Written as max/min in the form the processor's min/max instructions take
  // (NaN becomes 0), so the loops over all peaks vectorise without branches.
  x = x > 0.0f ? x : 0.0f;
  x = x < kTop ? x : kTop;
  return static_cast<uint16_t>(static_cast<int32_t>(x + 0.5f));
}

}  // namespace fbg::sim
