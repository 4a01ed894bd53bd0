#pragma once
// The live history's rows as SampleSources: a wavelength row numbered by the
// frames its samples came from (ReadAbsoluteRow), a spectrum row by its
// sample index from 0. Copyable; it refers to the tables, which outlive a
// pass.
//
// Threads: window thread. The tables are read without a lock.

#include "core/tables.h"
#include "ui/graph/sample_source.h"

namespace fbg::ui {

class HistorySource final : public SampleSource {
 public:
  HistorySource() = default;
  // A wavelength row of the history, with the row's change counts as read.
  static HistorySource Wavelengths(const Tables& t, int slot);
  // A spectrum row: its published sample count, numbered from 0, no times.
  static HistorySource Spectrum(const Tables& t, int slot);

  int64_t FirstFrame() const override { return start_; }
  int Count() const override { return count_; }
  void Read(int64_t from, int64_t to, float* out) const override;
  std::optional<int64_t> TimeOf(int64_t frame) const override;

  // Whether the row's frames were noted by the receive worker (a row filled
  // directly, as tests do, counts its appends instead).
  bool Framed() const { return newestFrame_ != 0; }
  // Numbers the row's samples from `start` on (a row without frames).
  void Renumber(int64_t start) { start_ = start; }
  const TrendHistory::Changes& Changes() const { return changes_; }
  const TrendRowView& View() const { return row_; }

 private:
  const FrameTimes* times_ = nullptr;
  TrendRowView row_;
  int64_t start_ = 0;
  int count_ = 0;
  uint64_t newestFrame_ = 0;
  TrendHistory::Changes changes_;
};

}  // namespace fbg::ui
