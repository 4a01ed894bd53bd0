/*
 * Loads a clamped range of rows into series-by-series buffers. Any overlap with the rows already
 * held is copied across, and only the missing rows before and after it are read through ReadRows.
 * ReadRows scans the recording's files from the start of the block holding the first wanted row.
 * The new buffers replace the held ones only after every read succeeds, so a failed Load leaves
 * the previous window as it was.
 */
#include "review/row_window.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "review/line_scanner.h"

namespace fbg::review {

Status RowWindow::Load(int64_t from, int64_t to) {
  from = std::max<int64_t>(from, 0);
  // For example, from 100 and to 20000 over 50000 rows gives to = 8292, the 8192-row cap.
  to = std::min({to, recording_.Rows(), from + kMaxWindowRows});
  // An empty or inverted range leaves an empty window at `from`, so From() and To() are equal.
  if (to <= from) {
    from_ = from;
    values_.clear();
    times_.clear();
    return Done();
  }
  const size_t count = static_cast<size_t>(to - from);
  std::vector<float> values(count * kSeriesCount);
  std::vector<int64_t> times(count);
  // Keep the overlap with what is held; read the rest before and after it.
  const int64_t keepFrom = std::max(from, From());
  const int64_t keepTo = std::min(to, To());
  if (keepFrom < keepTo) {
    const size_t kept = static_cast<size_t>(keepTo - keepFrom);
    const size_t at = static_cast<size_t>(keepFrom - from);
    const size_t heldAt = static_cast<size_t>(keepFrom - from_);
    for (size_t s = 0; s < kSeriesCount; ++s) {
      // The source and the target have different series strides: count new rows against
      // times_.size() held rows. For example, held rows 100..200 and wanted rows 150..250 give
      // kept 50, at 0 and heldAt 50; rows 200..250 are then read in at index 50.
      std::memcpy(values.data() + s * count + at, values_.data() + s * times_.size() + heldAt,
                  kept * sizeof(float));
    }
    std::copy_n(times_.begin() + static_cast<ptrdiff_t>(heldAt), kept,
                times.begin() + static_cast<ptrdiff_t>(at));
    if (from < keepFrom) {
      const Status s = ReadRows(from, keepFrom, values.data(), count, 0, times.data());
      if (!s) return s;
    }
    if (keepTo < to) {
      const Status s = ReadRows(keepTo, to, values.data(), count,
                                static_cast<size_t>(keepTo - from), times.data());
      if (!s) return s;
    }
  } else {
    const Status s = ReadRows(from, to, values.data(), count, 0, times.data());
    if (!s) return s;
  }
  from_ = from;
  values_ = std::move(values);
  times_ = std::move(times);
  return Done();
}

// The caller must keep [from, to) within [From(), To()); nothing here clamps it.
void RowWindow::Read(int series, int64_t from, int64_t to, float* out) const {
  std::memcpy(
      out,
      &values_[static_cast<size_t>(series) * times_.size() + static_cast<size_t>(from - from_)],
      static_cast<size_t>(to - from) * sizeof(float));
}

Status RowWindow::ReadRows(int64_t from, int64_t to, float* values, size_t stride, size_t at,
                           int64_t* times) const {
  const int64_t perBlock = recording_.RowsPerBlock();
  // Row numbers are recounted from the block's first row, because only block starts have a known
  // file offset.
  const size_t block = static_cast<size_t>(from / perBlock);
  if (block >= recording_.BlockCount()) return Fail("row not read yet");
  const BlockStart start = recording_.Block(block);
  int64_t row = static_cast<int64_t>(block) * perBlock;
  RowTimeReader timeReader;
  auto parsed = std::make_unique<ParsedRow>();
  const auto& files = recording_.Files();
  uint64_t offset = start.offset;
  // Every file after the first is scanned from offset 0.
  for (uint32_t f = start.file; f < files.size() && row < to; ++f, offset = 0) {
    // A zstd file is decompressed from the frame before the rows, not its start.
    const StreamStart frame = recording_.FrameBefore(f, offset);
    const Status s = ScanLines(
        files[f], offset,
        [&](std::string_view line, uint64_t, bool complete) {
          // The same lines count as rows as in the first reading.
          if (!complete || ParseRowLine(line, timeReader, *parsed) != LineKind::Row) return true;
          if (row >= from) {
            const size_t i = at + static_cast<size_t>(row - from);
            for (size_t s = 0; s < kSeriesCount; ++s) values[s * stride + i] = parsed->values[s];
            times[i] = recording_.SpreadTime(row, parsed->time);
          }
          // Returning false stops the scan once `to` is reached.
          return ++row < to;
        },
        frame);
    if (!s) return s;
  }
  // The files ended before reaching `to`, although they once held those rows.
  if (row < to) return Fail(files[start.file] + ": changed since it was opened");
  return Done();
}

}  // namespace fbg::review
