// Any bytes as a whole recording opened for review: the reading, the
// summary, the times of rows and a close view's second reading of the same
// rows all stay inside what they were given (the sanitizers watch), and the
// rows read once are read again from the file in full.

#include <stdlib.h>
#include <unistd.h>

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

// One folder of the fuzzing process's own, so the file has no run siblings.
const std::string& RunFile() {
  static const std::string path = [] {
    static std::string folder = "/tmp/fbg-fuzz-review-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    std::atexit([] {
      unlink((folder + "/run.csv").c_str());
      rmdir(folder.c_str());
    });
    return folder + "/run.csv";
  }();
  return path;
}

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fbg::review;
  {
    std::ofstream out(RunFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto opened = RecordingReader::Open(RunFile(), kMinBaseRows);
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
