#pragma once
// Framing of one message in a spool segment file:
//   u32 payload length (little-endian), u32 CRC-32 of the payload, payload.
// A segment file starts with kSpoolMagic. A crash can leave the last frame
// of a segment torn (short, or with bytes that never reached the disk), and
// a damaged disk or a careless hand can change any byte. A frame that is
// incomplete or fails its check is never handed out; ScanSpoolFrames goes on
// at the next offset where a whole frame's length and CRC hold, so damage
// costs the messages it hit and no more.
//
// Pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Consecutive whole frames.
struct SpoolFrameRun {
  uint64_t offset = 0;  // of its first frame in the bytes scanned
  uint64_t frames = 0;
};

struct SpoolScan {
  std::vector<SpoolFrameRun> runs;  // in the order of the bytes
  uint64_t frames = 0;              // whole frames in all runs
  // Stretches of bytes that are no whole frame: each held at least one
  // message. leadingGap: one before the first run; trailingGap: one after
  // the last (a torn end).
  uint64_t gaps = 0;
  bool leadingGap = false;
  bool trailingGap = false;
};

// Every whole frame of data (a segment's bytes after its magic). After a
// frame that is damaged or cut, the scan goes on at the next offset where a
// frame with a non-empty payload passes its check (an empty frame is all
// zero bytes, which is what a damaged file system leaves, so it is never
// taken as the place to go on from). The work spent searching is bounded by
// a few times the size of data, whatever the bytes are.
SpoolScan ScanSpoolFrames(std::string_view data);

}  // namespace fbg
