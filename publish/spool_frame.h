#pragma once
// Framing of one message in a spool segment file:
//   u32 payload length (little-endian), u32 CRC-32 of the payload, payload.
// A segment file starts with kSpoolMagic. A crash can leave the last frame
// of a segment torn (short, or with bytes that never reached the disk); the
// reader stops at the first frame that is incomplete or fails its check, so
// a torn record is skipped and never handed out.
//
// Pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fbg {

inline constexpr std::string_view kSpoolMagic = "FBGSPL01";
inline constexpr size_t kSpoolFrameHeaderBytes = 8;
// Larger lengths can only be damage: a payload is at most a few hundred kB.
inline constexpr uint32_t kMaxSpoolRecordBytes = 16u << 20;

uint32_t SpoolCrc(std::string_view payload);

// Appends the frame of payload to out.
void AppendSpoolFrame(std::string& out, std::string_view payload);

enum class SpoolFrameStatus : uint8_t {
  Ok,          // *payload and *frameBytes set
  Incomplete,  // fewer bytes than the frame needs (a torn end, or read more)
  Corrupt,     // the length is impossible or the check fails
};

// Parses the frame at the start of data.
SpoolFrameStatus ParseSpoolFrame(std::string_view data, std::string_view* payload,
                                 size_t* frameBytes);

}  // namespace fbg
