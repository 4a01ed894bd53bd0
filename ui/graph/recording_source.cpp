#include "ui/graph/recording_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/tables.h"

namespace fbg::ui {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

RecordingRows::RecordingRows(const review::RecordingReader& recording)
    : recording_(recording), window_(recording), pointed_(recording) {}

void RecordingRows::Take() {
  rows_ = recording_.Rows();
  // Which sensors have a reading: one plan over the summarised rows, read
  // again only when more rows were summarised.
  const review::MinMaxSummary& summary = recording_.Summary();
  const int64_t summarised =
      std::min<int64_t>(static_cast<int64_t>(summary.Blocks(0)) * summary.BaseRows(), rows_);
  if (summarised == recordedUpTo_) return;
  recordedUpTo_ = summarised;
  review::MinMaxSummary::ColumnPlan plan;
  summary.PlanColumns(0, summarised, 1, plan);
  for (int slot = 0; slot < kSensorSlotCount; ++slot) {
    float lo = kNaN, hi = kNaN;
    summary.ReadColumns(plan, review::SeriesOf(slot, review::Quantity::Wavelength), &lo, &hi);
    recorded_[static_cast<size_t>(slot)] = std::isnan(lo) ? 0 : 1;
  }
}

bool RecordingRows::ChannelRecorded(int channel) const {
  for (int s = 0; s < kSensorsPerChannel; ++s) {
    if (SensorRecorded(SensorIndex(channel, s))) return true;
  }
  return false;
}

Status RecordingRows::Prepare(int64_t from, int64_t to, int columns) {
  from = std::clamp<int64_t>(from, 0, rows_);
  to = std::clamp<int64_t>(to, from, rows_);
  const int64_t rows = to - from;
  windowed_ =
      rows < recording_.RowsPerBlock() * std::max(columns, 1) && rows + 2 <= review::kMaxWindowRows;
  if (!windowed_) return Done();
  // With the row before and the row after: the joins into the view.
  const int64_t first = std::max<int64_t>(from - 1, 0);
  const int64_t end = std::min<int64_t>(to + 1, rows_);
  if (Holds(first, end)) return Done();
  return window_.Load(first, end);
}

bool RecordingRows::Holds(int64_t from, int64_t to) const {
  return to <= from || (window_.From() <= from && to <= window_.To());
}

void RecordingRows::Read(int series, int64_t from, int64_t to, float* out) const {
  if (to <= from) return;
  std::fill(out, out + (to - from), kNaN);
  const int64_t a = std::max(from, window_.From());
  const int64_t b = std::min(to, window_.To());
  if (a < b) window_.Read(series, a, b, out + (a - from));
}

std::optional<int64_t> RecordingRows::TimeOf(int64_t row) const {
  if (row < 0 || row >= rows_) return std::nullopt;
  if (window_.From() <= row && row < window_.To()) return window_.TimeOf(row);
  return recording_.ApproxTimeOf(row);
}

std::optional<RecordingRows::RowValue> RecordingRows::ValueAt(int64_t row, int series) const {
  if (row < 0 || row >= rows_) return std::nullopt;
  if (window_.From() <= row && row < window_.To())
    return RowValue{window_.Value(row, series), window_.TimeOf(row)};
  if (!(pointed_.From() <= row && row < pointed_.To())) {
    if (!pointed_.Load(row, row + 1) || pointed_.To() <= row) return std::nullopt;
  }
  return RowValue{pointed_.Value(row, series), pointed_.TimeOf(row)};
}

void RecordingRows::ReduceFromSummary(int series, const int64_t* starts, int n,
                                      FrameColumn* out) const {
  if (n <= 0) return;
  auto clamp = [&](int64_t f) { return std::clamp<int64_t>(f, 0, rows_); };
  const size_t count = static_cast<size_t>(n) + 1;
  // A plan holds the blocks finished when it was made: the last one of a
  // run is finished after its rows were read. Every curve of a pass asks
  // with the same starts: compared as they come, the plan is made once.
  const size_t blocks = recording_.Summary().Blocks(0);
  const bool same = plannedRows_ == rows_ && plannedBlocks_ == blocks &&
                    askedStarts_.size() == count &&
                    std::memcmp(askedStarts_.data(), starts, count * sizeof(int64_t)) == 0;
  if (!same) {
    askedStarts_.assign(starts, starts + count);
    plannedStarts_.resize(count);
    for (size_t k = 0; k < count; ++k) plannedStarts_[k] = clamp(starts[k]);
    plannedRows_ = rows_;
    plannedBlocks_ = blocks;
    recording_.Summary().PlanColumns(plannedStarts_.data(), n, plan_);
  }
  // First and last: the shortest joins the spans allow. A column's last is
  // its end nearest the middle of the next column's span, the next column's
  // first its end nearest that (the column before's span kept at hand).
  // Taken column by column as the summary hands them over.
  FrameColumn* before = nullptr;
  float beforeLo = 0, beforeHi = 0;
  const int64_t* planned = plannedStarts_.data();
  recording_.Summary().ForEachColumn(plan_, series, [&](int k, float lo, float hi) {
    const int rows = static_cast<int>(planned[k + 1] - planned[k]);
    if (rows <= 0 || std::isnan(lo)) {
      out[k] = FrameColumn{};  // nothing summarised there (yet): no frame drawn
      return;
    }
    const float middle = (lo + hi) / 2;
    float first = middle;
    if (before != nullptr) {
      const float last = std::clamp(middle, beforeLo, beforeHi);
      before->last = last;
      first = std::clamp(last, lo, hi);
    }
    // Its last until the next column is known.
    out[k] = FrameColumn{first, lo, hi, middle, rows, false};
    before = &out[k];
    beforeLo = lo;
    beforeHi = hi;
  });
}

std::optional<std::pair<float, float>> RecordingRows::Extremes(int series, int64_t from,
                                                               int64_t to) const {
  from = std::clamp<int64_t>(from, 0, rows_);
  to = std::clamp<int64_t>(to, from, rows_);
  if (to <= from) return std::nullopt;
  float lo = kNaN, hi = kNaN;
  if (windowed_ && Holds(from, to)) {
    for (int64_t r = from; r < to; ++r) {
      const float v = window_.Value(r, series);
      if (std::isnan(v)) continue;
      if (std::isnan(lo) || v < lo) lo = v;
      if (std::isnan(hi) || v > hi) hi = v;
    }
  } else {
    recording_.Summary().PlanColumns(from, to, 1, extremesPlan_);
    recording_.Summary().ReadColumns(extremesPlan_, series, &lo, &hi);
  }
  if (std::isnan(lo)) return std::nullopt;
  return std::make_pair(lo, hi);
}

void RecordingSource::ReduceColumns(const int64_t* starts, int n, FrameColumn* out,
                                    std::vector<float>& scratch) const {
  if (n <= 0) return;
  const int64_t from = std::clamp<int64_t>(starts[0], 0, rows_->Rows());
  const int64_t to = std::clamp<int64_t>(starts[n], from, rows_->Rows());
  if (rows_->Holds(from, to)) {
    SampleSource::ReduceColumns(starts, n, out, scratch);
    return;
  }
  rows_->ReduceFromSummary(series_, starts, n, out);
}

}  // namespace fbg::ui
