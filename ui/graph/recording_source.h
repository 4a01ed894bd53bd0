#pragma once
// A recording read back (review/recording_reader.h) as the graph's curves
// read it: one RecordingSource per sensor and quantity, frame k being row k
// of the run. What the curves of one pass share lives in RecordingRows: the
// rows read so far, which sensors have a reading, and either the rows of a
// close view read again from the files (one RowWindow for every curve) or
// the summary's plan of a far one (one plan for every curve). Plain C++.
//
// Threads: the view's (window) thread. The recording may still be read by
// its own thread meanwhile: a pass takes what was published when it began.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/limits.h"
#include "core/result.h"
#include "review/minmax_summary.h"
#include "review/recording_reader.h"
#include "review/row_window.h"
#include "ui/graph/sample_source.h"

namespace fbg::ui {

class RecordingRows {
 public:
  // The recording outlives this.
  explicit RecordingRows(const review::RecordingReader& recording);

  const review::RecordingReader& Recording() const { return recording_; }

  // A pass begins: takes the rows read so far and the sensors with a
  // wavelength among the summarised rows.
  void Take();
  // Rows taken by the last Take(), every curve's Count().
  int64_t Rows() const { return rows_; }
  bool SensorRecorded(int slot) const { return recorded_[static_cast<size_t>(slot)] != 0; }
  bool ChannelRecorded(int channel) const;

  // The pass draws rows [from, to) over `columns` plot columns. Fewer rows
  // than a level-0 block per column, and no more than a window holds (with
  // the row before and after for the joins): they are read again from the
  // files, keeping what the window already holds. Else the summary answers.
  // Fails with the file and its reason when the rows cannot be read again.
  Status Prepare(int64_t from, int64_t to, int columns);

  // Whether the window holds rows [from, to).
  bool Holds(int64_t from, int64_t to) const;
  // Series over rows [from, to) into out: NaN for rows not held.
  void Read(int series, int64_t from, int64_t to, float* out) const;
  // The time of a row: as the file has it where held (whole seconds spread
  // over their rows), else between its block's neighbours.
  std::optional<int64_t> TimeOf(int64_t row) const;
  // One row's value and time as the file has them, read again for it when
  // the window does not hold it (the read-out); empty when it cannot be.
  struct RowValue {
    float value = 0;
    int64_t timeNs = 0;
  };
  std::optional<RowValue> ValueAt(int64_t row, int series) const;

  // The columns of one curve from the summary: column k < n holds rows
  // starts[k] .. starts[k + 1] - 1. Its lowest and highest value are those
  // of the summary's blocks that reach it (exact where the columns start on
  // blocks' bounds); its first and last, unknown there, are the ends nearest
  // its neighbours' spans, so a join runs the shortest way the rows allow.
  // A column with no summarised reading counts no frame. The plan is made
  // once for all the curves of a pass (the same starts).
  void ReduceFromSummary(int series, const int64_t* starts, int n, FrameColumn* out) const;

  // The lowest and highest value of a series over rows [from, to), from the
  // window where it holds them, else from the summary; empty without any.
  std::optional<std::pair<float, float>> Extremes(int series, int64_t from, int64_t to) const;

 private:
  const review::RecordingReader& recording_;
  int64_t rows_ = 0;
  int64_t recordedUpTo_ = -1;  // summarised rows when recorded_ was found
  std::vector<uint8_t> recorded_ = std::vector<uint8_t>(kSensorSlotCount, 0);
  review::RowWindow window_;
  bool windowed_ = false;  // this pass reads rows from the window
  mutable review::RowWindow pointed_;
  // The plan of the last starts asked for, kept for the next curve.
  mutable std::vector<int64_t> askedStarts_;    // as asked
  mutable std::vector<int64_t> plannedStarts_;  // clamped to the rows
  mutable int64_t plannedRows_ = -1;
  mutable size_t plannedBlocks_ = 0;
  mutable review::MinMaxSummary::ColumnPlan plan_;
  mutable review::MinMaxSummary::ColumnPlan extremesPlan_;
};

// One series of a recording as a SampleSource (frame k = row k).
class RecordingSource final : public SampleSource {
 public:
  RecordingSource(const RecordingRows& rows, int series) : rows_(&rows), series_(series) {}

  int64_t FirstFrame() const override { return 0; }
  int Count() const override { return static_cast<int>(rows_->Rows()); }
  void Read(int64_t from, int64_t to, float* out) const override {
    rows_->Read(series_, from, to, out);
  }
  std::optional<int64_t> TimeOf(int64_t frame) const override { return rows_->TimeOf(frame); }
  // From the rows where the window holds them, else from the summary.
  void ReduceColumns(const int64_t* starts, int n, FrameColumn* out,
                     std::vector<float>& scratch) const override;

 private:
  const RecordingRows* rows_;
  int series_;
};

}  // namespace fbg::ui
