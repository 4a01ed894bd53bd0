#pragma once
// The pixel row of every sample of a history row, kept from pass to pass. A
// wavelength keeps its place in the ring until a newer one overwrites it, and
// its pixel row depends only on it, the range and the picture's height; so a
// pass maps only the samples appended since the one before, instead of
// mapping four values per column of every row (a division each). A full row
// scrolls under the columns on every reading; its columns are then reduced
// from the pixel rows, half the bytes of the samples and no division.
//
// Threads: the owner's (the picture that keeps them). The tables are read
// without a lock.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/trend_history.h"
#include "ui/graph/column_summary.h"

namespace fbg::ui {

// What a pixel row is mapped with.
struct PixelMapping {
  float ymin = 0;
  float ymax = 0;
  int h = 0;
  bool operator==(const PixelMapping&) const = default;
};

// The kept pixel rows of a row in sample order: sample i's is older[i] before
// the ring's wrap and newer[i - wrap] from it.
struct RowPixelView {
  const int16_t* older;
  const int16_t* newer;
  int wrap;

  RowPixelView(const int16_t* places, const TrendRowView& row)
      : older(places + (row.first - row.storage)), newer(places), wrap(row.wrap) {}
  int16_t At(int i) const { return i < wrap ? older[i] : newer[i - wrap]; }
  // Summary of samples begin .. end - 1, which may lie on both sides of the
  // wrap.
  ColumnSummaryOf<int16_t> Summary(int begin, int end) const {
    if (end <= wrap) return Summarise(older, begin, end);
    if (begin >= wrap) return Summarise(newer, begin - wrap, end - wrap);
    const ColumnSummaryOf<int16_t> a = Summarise(older, begin, wrap);
    const ColumnSummaryOf<int16_t> b = Summarise(newer, 0, end - wrap);
    return ColumnSummaryOf<int16_t>{a.first, std::min(a.lo, b.lo), std::max(a.hi, b.hi), b.last};
  }
};

class RowPixels {
 public:
  // A sample outside GraphYMin .. GraphYMax (or NaN): skipped by the curve.
  static constexpr int16_t kSkipped = INT16_MIN;

  // Whether the pixel rows of a picture of height h fit the kept rows.
  static bool Fits(int h);

  // Brings the pixel rows of the row's samples 0 .. count - 1 up to date and
  // returns them. changes must be read before row (as TrendHistory says);
  // the history is asked again after it.
  // values and ys: room for the samples mapped.
  RowPixelView Update(const TrendHistory& history, int slot, const TrendRowView& row,
                      TrendHistory::Changes changes, int count, const PixelMapping& mapping,
                      std::vector<float>& values, std::vector<int>& ys);

  // Samples mapped by the last Update, for tests: the whole row, or the few
  // appended since the pass before.
  int LastMapped() const { return lastMapped_; }

 private:
  // Where sample i of the row lies in its storage.
  static int PlaceOf(const TrendRowView& row, int i) {
    return i < row.wrap ? static_cast<int>(row.first - row.storage) + i : i - row.wrap;
  }
  void Map(const TrendRowView& row, int from, int count, std::vector<float>& values,
           std::vector<int>& ys);

  std::vector<int16_t> places_;
  PixelMapping mapping_;
  uint64_t instance_ = 0;
  uint64_t rewrites_ = 0;
  // Appends counted before the last mapped view was read: that view showed
  // all of them but at most the one being appended.
  uint64_t appends_ = 0;
  bool valid_ = false;
  int lastMapped_ = 0;
};

}  // namespace fbg::ui
