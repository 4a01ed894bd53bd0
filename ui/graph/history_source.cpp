/*
 * Exposes the live history's rows as SampleSources, with wavelength rows numbered from
 * ReadAbsoluteRow's start and spectrum rows from 0. Read shifts absolute frame numbers into row
 * indices before copying. TimeOf answers only for framed rows and only within the counted samples.
 */
#include "ui/graph/history_source.h"

#include <algorithm>

#include "ui/graph/graph_zoom.h"

namespace fbg::ui {

HistorySource HistorySource::Wavelengths(const Tables& t, int slot) {
  const AbsoluteRow a = ReadAbsoluteRow(t.trend, slot);
  HistorySource s;
  s.times_ = &t.frameTimes;
  s.row_ = a.row;
  s.start_ = a.start;
  // last is the newest index, so the count is last + 1, capped at the capacity; a negative last
  // means an empty row.
  s.count_ = a.row.last < 0 ? 0 : std::min<int32_t>(a.row.last + 1, kTrendRowCapacity);
  s.newestFrame_ = a.newestFrame;
  s.changes_ = a.changes;
  return s;
}

HistorySource HistorySource::Spectrum(const Tables& t, int slot) {
  HistorySource s;
  s.row_ = t.trend.Row(slot);
  // A spectrum row publishes its sample count, a wavelength row its newest index.
  s.count_ = std::clamp<int32_t>(s.row_.last, 0, kTrendRowCapacity);
  return s;
}

void HistorySource::Read(int64_t from, int64_t to, float* out) const {
  CopyRow(row_, static_cast<int32_t>(from - start_), static_cast<int32_t>(to - start_), out);
}

std::optional<int64_t> HistorySource::TimeOf(int64_t frame) const {
  // Spectrum rows and rows without noted frames have no sample times.
  if (times_ == nullptr || newestFrame_ == 0) return std::nullopt;
  const int64_t i = frame - start_;
  if (i < 0 || i >= count_) return std::nullopt;
  return times_->SampleTime(newestFrame_, row_, static_cast<int32_t>(i));
}

}  // namespace fbg::ui
