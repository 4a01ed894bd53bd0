#pragma once
// Rows of a recording read again from its files for a close view: the values
// of every series and the time of each row in [From(), To()). A view asks for
// the rows it shows; rows it already holds are kept, so a pan or a zoom step
// reads only what comes into view. Plain files are mapped into memory for
// the reading, zstd files decompressed from the frame before the rows, gzip
// files from their start.
//
// One window serves every series, so that 960 curves cost one reading of
// their rows, not 960; it keeps them series by series, so that a curve reads
// its rows side by side.
//
// Threads: a window belongs to one thread (the view's); the recording may
// still be read meanwhile.

#include <cstdint>
#include <vector>

#include "core/result.h"
#include "review/recording_reader.h"

namespace fbg::review {

// Most rows a window holds (each kSeriesCount floats and a time).
inline constexpr int64_t kMaxWindowRows = 8192;

class RowWindow {
 public:
  explicit RowWindow(const RecordingReader& recording) : recording_(recording) {}

  // Afterwards the window holds rows [from, to) clamped to the rows read so
  // far and to kMaxWindowRows from `from`. Fails with the file and reason.
  Status Load(int64_t from, int64_t to);

  int64_t From() const { return from_; }
  int64_t To() const { return from_ + static_cast<int64_t>(times_.size()); }
  // One series of a held row (From() <= row < To()).
  float Value(int64_t row, int series) const {
    return values_[static_cast<size_t>(series) * times_.size() + static_cast<size_t>(row - from_)];
  }
  // The time of row as the read-out shows it (RecordingReader::SpreadTime).
  int64_t TimeOf(int64_t row) const { return times_[static_cast<size_t>(row - from_)]; }
  // One series over rows [from, to), all held, into out.
  void Read(int series, int64_t from, int64_t to, float* out) const;

 private:
  // Reads rows [from, to) into values (series by series, stride rows) at
  // row index `at`, and their times into times[at..].
  Status ReadRows(int64_t from, int64_t to, float* values, size_t stride, size_t at,
                  int64_t* times) const;

  const RecordingReader& recording_;
  int64_t from_ = 0;
  std::vector<float> values_;  // series by series, times_.size() rows each
  std::vector<int64_t> times_;
};

}  // namespace fbg::review
