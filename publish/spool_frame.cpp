#include "publish/spool_frame.h"

#include <zlib.h>

namespace fbg {
namespace {

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetU32(const char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

// Bytes of payload the search for the next whole frame may check, beyond a
// few times the data: a crafted segment cannot make the scan quadratic.
constexpr uint64_t kResyncCheckAllowanceBytes = uint64_t{1} << 20;
constexpr uint64_t kResyncCheckFactor = 4;

}  // namespace

uint32_t SpoolCrc(std::string_view payload) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes a uInt length; payloads are far below 4 GB.
  crc =
      crc32(crc, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size()));
  return static_cast<uint32_t>(crc);
}

void AppendSpoolFrame(std::string& out, std::string_view payload) {
  PutU32(out, static_cast<uint32_t>(payload.size()));
  PutU32(out, SpoolCrc(payload));
  out.append(payload);
}

SpoolFrameStatus ParseSpoolFrame(std::string_view data, std::string_view* payload,
                                 size_t* frameBytes) {
  if (data.size() < kSpoolFrameHeaderBytes) return SpoolFrameStatus::Incomplete;
  const uint32_t length = GetU32(data.data());
  const uint32_t crc = GetU32(data.data() + 4);
  if (length > kMaxSpoolRecordBytes) return SpoolFrameStatus::Corrupt;
  if (data.size() - kSpoolFrameHeaderBytes < length) return SpoolFrameStatus::Incomplete;
  const std::string_view body = data.substr(kSpoolFrameHeaderBytes, length);
  if (SpoolCrc(body) != crc) return SpoolFrameStatus::Corrupt;
  *payload = body;
  *frameBytes = kSpoolFrameHeaderBytes + length;
  return SpoolFrameStatus::Ok;
}

SpoolScan ScanSpoolFrames(std::string_view data) {
  SpoolScan scan;
  uint64_t allowance = kResyncCheckFactor * data.size() + kResyncCheckAllowanceBytes;
  bool inGap = false;
  bool inRun = false;
  size_t at = 0;
  std::string_view payload;
  size_t frame = 0;
  while (at < data.size()) {
    const std::string_view rest = data.substr(at);
    if (!inGap) {
      if (ParseSpoolFrame(rest, &payload, &frame) == SpoolFrameStatus::Ok) {
        if (!inRun) scan.runs.push_back({at, 0});
        inRun = true;
        ++scan.runs.back().frames;
        ++scan.frames;
        at += frame;
        continue;
      }
      // Damaged or cut here: search on from the next byte.
      inGap = true;
      inRun = false;
      ++scan.gaps;
      if (scan.runs.empty()) scan.leadingGap = true;
      ++at;
      continue;
    }
    if (rest.size() < kSpoolFrameHeaderBytes) break;
    const uint32_t length = GetU32(rest.data());
    if (length == 0 || length > kMaxSpoolRecordBytes ||
        rest.size() - kSpoolFrameHeaderBytes < length) {
      ++at;
      continue;
    }
    if (allowance < length) break;  // the rest stays one gap
    allowance -= length;
    if (ParseSpoolFrame(rest, &payload, &frame) == SpoolFrameStatus::Ok) {
      inGap = false;
      continue;  // taken as a frame at the top of the loop
    }
    ++at;
  }
  scan.trailingGap = inGap;
  return scan;
}

}  // namespace fbg
