#pragma once
// The device's protocol versions, one row each: the start marker, where the
// header fields sit, how a peak travels and the version's name. Reassembly,
// the decoder, the command lines, the settings, the window's protocol box and
// the simulator's names all read this table; a new version is a new row (and
// decoding code only where its layout differs in kind).
//
// Offsets count from the first byte of the frame's start marker. The byte at
// kFrameTypeAt tells a v1.x frame's form: kFrameTypeSerial puts a serial
// number at kSerialNumberAt and moves the ChannelByte to kSerialChannelByteAt.
// Behind the ChannelByte (mode bits 7-6, channel count or spectrum channel
// 5-0) follow a wavelength frame's peak counts, one byte per channel, then
// its peaks; or a spectrum's 16-bit sample count, then its 16-bit samples.
// Every multi-byte field is little-endian.
//
// An id or a name that is not in the table names no version: ProtocolById
// returns nullptr (the decoder's per-frame look-up allocates nothing),
// ProtocolByName fails with the reason; every caller treats either as an
// error.
//
// Thread rules: constant data and pure functions; any thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace fbg {

// The value of ProtocolVersion, and the item of the window's protocol box.
enum ProtocolVersionId : int32_t { kProtocolV10 = 0, kProtocolV11 = 1, kProtocolV20 = 2 };

enum class PeakEncoding : uint8_t {
  kOffset16,  // 16-bit offset from kV1WavelengthBase, pm
  kFloat32,   // 32-bit float, pm
};

struct ProtocolLayout {
  ProtocolVersionId id;
  std::string_view name;  // on command lines, in messages and in the protocol box
  uint8_t markerLength;   // 0xFF bytes that start every frame
  uint8_t channelByteAt;  // in a frame without a serial number
  bool serialForm;        // the frame type may announce a serial number
  PeakEncoding peaks;
  uint8_t peakWidth;         // bytes per peak
  bool spectrumSampleCount;  // a spectrum says how many samples it holds
};

inline constexpr uint8_t kMarkerByte = 0xFF;
inline constexpr size_t kFrameTypeAt = 2;
inline constexpr uint8_t kFrameTypeSerial = 1;
inline constexpr size_t kSerialNumberAt = 4;
inline constexpr size_t kSerialChannelByteAt = 8;
inline constexpr size_t kSampleCountWidth = 2;  // bytes
inline constexpr size_t kSampleWidth = 2;       // bytes
// pm; a v1.x peak is its offset from here.
inline constexpr float kV1WavelengthBase = 1510000.0f;

// By id: row i describes version i.
inline constexpr ProtocolLayout kProtocols[] = {
    {kProtocolV10, "v1.0", 2, 4, true, PeakEncoding::kOffset16, 2, false},
    {kProtocolV11, "v1.1", 2, 4, true, PeakEncoding::kOffset16, 2, true},
    {kProtocolV20, "v2.0", 4, 6, false, PeakEncoding::kFloat32, 4, true},
};
inline constexpr int32_t kProtocolCount = static_cast<int32_t>(std::size(kProtocols));
static_assert(std::ranges::all_of(kProtocols,
                                  [](const ProtocolLayout& p) { return &p - kProtocols == p.id; }),
              "each row sits at its id");

// What a station or a recorder uses until told otherwise.
inline constexpr ProtocolVersionId kDefaultProtocolVersion = kProtocolV11;

// The row of a version; nullptr for an id that names none.
constexpr const ProtocolLayout* ProtocolById(int32_t id) {
  return id >= 0 && id < kProtocolCount ? &kProtocols[id] : nullptr;
}

// The row whose name is exactly name ("v1.1"), never nullptr; fails for any
// other text ("the protocol 'v3' is none of v1.0, v1.1 or v2.0").
Result<const ProtocolLayout*> ProtocolByName(std::string_view name);

// The names for a message: "v1.0, v1.1 or v2.0".
std::string ProtocolNameList();

// Where a frame's ChannelByte sits, by its form.
constexpr size_t ChannelByteAt(const ProtocolLayout& p, bool withSerial) {
  return withSerial ? kSerialChannelByteAt : p.channelByteAt;
}

}  // namespace fbg
