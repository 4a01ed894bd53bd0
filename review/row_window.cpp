#include "review/row_window.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "review/line_scanner.h"

namespace fbg::review {

Status RowWindow::Load(int64_t from, int64_t to) {
  from = std::max<int64_t>(from, 0);
  to = std::min({to, recording_.Rows(), from + kMaxWindowRows});
  if (to <= from) {
    from_ = from;
    values_.clear();
    times_.clear();
    return Done();
  }
  const int64_t count = to - from;
  std::vector<float> values(static_cast<size_t>(count) * kSeriesCount);
  std::vector<int64_t> times(static_cast<size_t>(count));
  // Keep the overlap with what is held; read the rest before and after it.
  const int64_t keepFrom = std::max(from, From());
  const int64_t keepTo = std::min(to, To());
  if (keepFrom < keepTo) {
    std::memcpy(values.data() + (keepFrom - from) * kSeriesCount, Values(keepFrom),
                static_cast<size_t>(keepTo - keepFrom) * kSeriesCount * sizeof(float));
    std::copy(times_.begin() + (keepFrom - from_), times_.begin() + (keepTo - from_),
              times.begin() + (keepFrom - from));
    if (from < keepFrom) {
      const Status s = ReadRows(from, keepFrom, values.data(), times.data());
      if (!s) return s;
    }
    if (keepTo < to) {
      const Status s = ReadRows(keepTo, to, values.data() + (keepTo - from) * kSeriesCount,
                                times.data() + (keepTo - from));
      if (!s) return s;
    }
  } else {
    const Status s = ReadRows(from, to, values.data(), times.data());
    if (!s) return s;
  }
  from_ = from;
  values_ = std::move(values);
  times_ = std::move(times);
  return Done();
}

void RowWindow::Read(int series, int64_t from, int64_t to, float* out) const {
  for (int64_t r = from; r < to; ++r) *out++ = Values(r)[series];
}

Status RowWindow::ReadRows(int64_t from, int64_t to, float* values, int64_t* times) const {
  const int64_t perBlock = recording_.RowsPerBlock();
  const size_t block = static_cast<size_t>(from / perBlock);
  if (block >= recording_.BlockCount()) return Fail("row not read yet");
  const BlockStart start = recording_.Block(block);
  int64_t row = static_cast<int64_t>(block) * perBlock;
  RowTimeReader timeReader;
  auto parsed = std::make_unique<ParsedRow>();
  const auto& files = recording_.Files();
  uint64_t offset = start.offset;
  for (size_t f = start.file; f < files.size() && row < to; ++f, offset = 0) {
    const Status s = ScanLines(files[f], offset, [&](std::string_view line, uint64_t, bool complete) {
      // The same lines count as rows as in the first reading.
      if (!complete || ParseRowLine(line, timeReader, *parsed) != LineKind::Row) return true;
      if (row >= from) {
        std::memcpy(values + (row - from) * kSeriesCount, parsed->values, sizeof parsed->values);
        times[row - from] = recording_.SpreadTime(row, parsed->time);
      }
      return ++row < to;
    });
    if (!s) return s;
  }
  if (row < to) return Fail(files[start.file] + ": changed since it was opened");
  return Done();
}

}  // namespace fbg::review
