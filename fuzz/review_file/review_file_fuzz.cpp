// Any bytes as a whole recording opened for review: the reading, the
// summary, the times of rows and a close view's second reading of the same
// rows all stay inside what they were given (the sanitizers watch), and the
// rows read once are read again from the file in full. The first byte says
// how the bytes are stored: as plain text, as zstd frames of a few hundred
// bytes each (so that a close view starts at a frame inside the file), as
// gzip, or as the bytes themselves under a compressed name.

#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "review/minmax_summary.h"
#include "review/recording_reader.h"
#include "review/row_window.h"

namespace {

enum class Stored : uint8_t { Plain, ZstdFrames, Gzip, RawAsZstd, RawAsGzip, kCount };

// One folder of the fuzzing process's own, so the file has no run siblings.
const std::string& Folder() {
  static const std::string folder = [] {
    static std::string made = "/tmp/fbg-fuzz-review-XXXXXX";
    if (mkdtemp(made.data()) == nullptr) std::abort();
    std::atexit([] {
      for (const char* name : {"/run.csv", "/run.csv.zst", "/run.csv.gz"}) {
        unlink((made + name).c_str());
      }
      rmdir(made.c_str());
    });
    return made;
  }();
  return folder;
}

std::string ZstdFrames(const char* text, size_t size, size_t frameBytes) {
  std::string out;
  for (size_t at = 0; at < size; at += frameBytes) {
    const size_t n = std::min(frameBytes, size - at);
    std::string frame(ZSTD_compressBound(n), '\0');
    const size_t written = ZSTD_compress(frame.data(), frame.size(), text + at, n, 1);
    if (ZSTD_isError(written)) std::abort();
    out.append(frame.data(), written);
  }
  return out;
}

std::string Gzip(const char* text, size_t size) {
  z_stream z{};
  constexpr int kGzipWindowBits = 15 + 16;
  if (deflateInit2(&z, 1, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&z, size) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text));
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The run file for the input, written; its path.
std::string WriteRun(const uint8_t* data, size_t size) {
  const Stored stored = static_cast<Stored>(data[0] % static_cast<uint8_t>(Stored::kCount));
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t textSize = size - 1;
  std::string path = Folder() + "/run.csv";
  std::string bytes;
  switch (stored) {
    case Stored::Plain:
      bytes.assign(text, textSize);
      break;
    case Stored::ZstdFrames:
      // 64..2,104 bytes a frame, from the first byte.
      bytes = ZstdFrames(text, textSize, 64 + 8 * static_cast<size_t>(data[0]));
      path += ".zst";
      break;
    case Stored::Gzip:
      bytes = Gzip(text, textSize);
      path += ".gz";
      break;
    case Stored::RawAsZstd:
      bytes.assign(text, textSize);
      path += ".zst";
      break;
    case Stored::RawAsGzip:
    case Stored::kCount:
      bytes.assign(text, textSize);
      path += ".gz";
      break;
  }
  for (const char* name : {"/run.csv", "/run.csv.zst", "/run.csv.gz"}) {
    unlink((Folder() + name).c_str());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fbg::review;
  if (size == 0) return 0;
  auto opened = RecordingReader::Open(WriteRun(data, size), kMinBaseRows);
  if (!opened) return 0;
  RecordingReader& reader = **opened;
  while (!reader.Finished()) std::this_thread::sleep_for(std::chrono::microseconds(50));
  const int64_t rows = reader.Rows();
  if (rows == 0) return 0;

  const int64_t first = reader.FirstTime(), last = reader.LastTime();
  for (const int64_t t :
       {first, last, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
    const int64_t row = reader.RowAtTime(t);
    Check(row >= 0 && row <= rows);
  }
  for (const int64_t row : {int64_t{0}, rows / 2, rows - 1}) reader.ApproxTimeOf(row);

  constexpr int kColumns = 7;
  float mins[kColumns], maxs[kColumns];
  reader.Summary().ReadColumns(0, 0, rows, kColumns, mins, maxs);
  reader.Summary().ReadColumns(kSeriesCount - 1, rows / 3, rows, kColumns, mins, maxs);

  RowWindow window(reader);
  const int64_t want = std::min(rows, kMaxWindowRows);
  const fbg::Status loaded = window.Load(0, want);
  if (!loaded) {
    std::fprintf(stderr, "%s\n", loaded.Reason().c_str());
    std::abort();
  }
  Check(window.From() == 0 && window.To() == want);
  std::vector<float> series(static_cast<size_t>(want));
  window.Read(1, 0, want, series.data());
  for (int64_t row = 0; row < want; ++row) {
    window.TimeOf(row);
    window.Value(row, kSeriesCount - 2);
  }
  // A pan: part of the rows held, part read.
  if (rows > 2) Check(static_cast<bool>(window.Load(rows / 2, rows)));
  return 0;
}
