#pragma once
// The one column reducer of the graph's curves: the samples of a
// SampleSource, laid out in columns of consecutive frames, become per column
// the pixel rows of their first, lowest, highest and last value drawn. The
// live strip (columns bound to frames), the zoomed view (columns of its
// viewport) and anything read back from a file reduce through it, and
// column_raster.h draws the result; one reduction and one raster, so where
// two views show the same frames in the same columns they draw the same
// pixels.
//
// Values are reduced before they are mapped (four mapped per column). A
// source that keeps a per-column minimum and maximum answers for its stored
// values (SampleSource::ReduceColumns); a quantity that converts its values
// (physical values) is converted sample by sample first. A column whose
// reduction cannot stand for it (NaN, or values outside the range where
// they are skipped) is reduced again from its samples one by one.
//
// Threads: the owner's (the window thread for a view's). The tables are read
// without a lock.

#include <cstdint>
#include <vector>

#include "core/tables.h"
#include "ui/graph/curve_quantity.h"
#include "ui/graph/sample_source.h"

namespace fbg::ui {

// What one curve is drawn from, and how its values become rows.
struct CurveSamples {
  const SampleSource* source = nullptr;
  CurveQuantity quantity;
  const Tables* tables = nullptr;  // for converted quantities
  int channel = 0;
  int sensor = 0;
  // The range and the picture's height: rows are ValuesToY's less
  // kGraphMargin (row 0 is the plot's top).
  float ymin = 0;
  float ymax = 0;
  int h = 0;
  // Values outside ymin .. ymax (and NaN) are left out, the line running on
  // from the last value drawn (the live multi-sensor view); otherwise every
  // value is drawn, NaN on the X axis, and the target clips (zoomed views).
  bool skipOutside = false;
  // A value of exactly 0 lies on the X axis whatever the range (the
  // single-sensor drawing's rule for a sensor that read nothing).
  bool zeroOnAxis = false;
};

// A curve reduced: n columns at x[k] (the target's columns, increasing),
// rows[4k .. 4k + 3] their first, lowest, highest and last row.
struct ReducedCurve {
  int n = 0;
  std::vector<int> x;
  std::vector<int> rows;
  // Samples drawn, counted up to 2: a curve of one point draws nothing.
  int samples = 0;
  // The first sample of the frames asked for was left out (skipOutside).
  bool firstSkipped = false;
};

class CurveColumns {
 public:
  // Column k < n holds frames starts[k] .. starts[k + 1] - 1 and lies at x[k]
  // of the target (x increasing). everySample: no reduction, every sample
  // its own column entry (the reference the reduction is checked against;
  // it sets the same pixels).
  const ReducedCurve& Reduce(const CurveSamples& c, const int64_t* starts, const int* x, int n,
                             bool everySample = false);

 private:
  // Rows of the samples of frames from .. to - 1, converted, into rowsOf_;
  // returns how many (left-out samples are marked kSkippedRow).
  int SampleRows(const CurveSamples& c, int64_t from, int64_t to);

  std::vector<FrameColumn> columns_;
  std::vector<float> values_;
  std::vector<float> scratch_;
  std::vector<float> fours_;
  std::vector<int> rowsOf_;
  std::vector<uint8_t> exact_;  // the column's rows come from its samples
  ReducedCurve out_;
};

}  // namespace fbg::ui
