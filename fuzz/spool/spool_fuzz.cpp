// A spool folder a crash or a damaged disk left behind, as a fuzzer makes
// it. Opening, handing out and appending must never crash or hang, what is
// handed out passed its check in increasing numbers, and a new message gets
// a number never given before.
//
// The first byte picks the kind of folder:
//  - even: two segments of known messages whose bytes are changed at the
//    places the input gives (pairs of offset and xor). Then every message
//    handed out is one appended, under its own number or a higher one, and
//    every message is either handed out or counted as damaged: the scan
//    resynchronises at the next whole record after each change.
//  - odd: the input's bytes as the last segment, behind a segment of known
//    messages.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "publish/spool.h"
#include "publish/spool_frame.h"

namespace {

namespace fs = std::filesystem;

// The folder of this process, removed at its exit.
struct FuzzFolder {
  // In memory where there is a tmpfs: every run syncs files, which a disk
  // makes many times slower.
  fs::path dir = (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                 ("fbg-spool-fuzz-" + std::to_string(::getpid()));
  ~FuzzFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const fs::path& Folder() {
  static const FuzzFolder folder;
  return folder.dir;
}

std::string Known(uint64_t i) {
  return "message " + std::to_string(i) + std::string(i * 3 % 40, '.');
}

std::string SegmentName(uint64_t first) {
  char name[32];
  std::snprintf(name, sizeof name, "%020llu.seg", static_cast<unsigned long long>(first));
  return name;
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The bytes alone, as one frame and as a segment's body, too.
  std::string_view payload;
  size_t frame = 0;
  fbg::ParseSpoolFrame(input, &payload, &frame);
  const fbg::SpoolScan scan = fbg::ScanSpoolFrames(input);
  uint64_t inRuns = 0;
  for (const auto& r : scan.runs) inRuns += r.frames;
  if (inRuns != scan.frames) std::abort();

  const auto& dir = Folder();
  fs::remove_all(dir);
  fs::create_directories(dir);
  const bool flips = (data[0] & 1) == 0;
  const uint64_t count = 2 + data[1] % 60;
  const uint64_t half = count / 2;
  std::string first(fbg::kSpoolMagic);
  std::string second(fbg::kSpoolMagic);
  for (uint64_t i = 0; i < count; ++i) fbg::AppendSpoolFrame(i < half ? first : second, Known(i));
  uint64_t given = count;
  if (flips) {
    std::string both = first + second;
    for (size_t at = 2; at + 3 <= size; at += 3) {
      const size_t offset = (size_t{data[at]} | size_t{data[at + 1]} << 8) % both.size();
      both[offset] = static_cast<char>(both[offset] ^ (data[at + 2] | 1));
    }
    first = both.substr(0, first.size());
    second = both.substr(first.size());
  } else {
    second.assign(fbg::kSpoolMagic);
    second.append(input.substr(2));
    given = half;  // the cursor file knows only the known ones
  }
  Write(dir / SegmentName(0), first);
  Write(dir / SegmentName(half), second);
  Write(dir / std::string(fbg::kSpoolCursorFileName), "0\n" + std::to_string(given) + "\n");

  fbg::Spool spool;
  std::string error;
  if (!spool.Open(dir.string(), 1 << 20, &error)) return 0;
  const fbg::SpoolCounts counts = spool.Counts();
  uint64_t index = 0;
  uint64_t handed = 0;
  uint64_t last = 0;
  uint64_t lastOwn = 0;
  std::string message;
  while (spool.Next(&index, &message)) {
    if (handed > 0 && index <= last) std::abort();
    if (flips) {
      // Records after damage may get a higher number than their own (then
      // they are sent again rather than taken as acknowledged), never a lower one.
      const uint64_t own =
          std::strtoull(message.c_str() + std::min<size_t>(8, message.size()), nullptr, 10);
      if (own > index || message != Known(own) || (handed > 0 && own <= lastOwn)) std::abort();
      lastOwn = own;
    } else if (index < half && message != Known(index)) {
      std::abort();
    }
    last = index;
    ++handed;
  }
  if (flips && handed + spool.Counts().damaged != count) std::abort();
  if (handed != counts.resumed && spool.Counts().damaged == counts.damaged) std::abort();
  const uint64_t next = spool.NextIndex();
  if (next < given || (handed > 0 && next <= last)) std::abort();
  spool.Append("after");
  uint64_t after = 0;
  while (spool.Next(&index, &message)) {
    if (message != "after" || index != next) std::abort();
    ++after;
  }
  if (after != 1) std::abort();
  spool.Close();
  return 0;
}
