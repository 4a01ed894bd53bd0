#pragma once
// The pixel row of every sample of a history row, kept from pass to pass. A
// wavelength keeps its place in the ring until a newer one overwrites it, and
// its pixel row depends only on it, the range and the picture's height; so a
// pass maps only the samples appended since the one before, instead of
// mapping four values per column of every row (a division each). A full row
// scrolls under the columns on every reading; its columns are then reduced
// from the pixel rows, half the bytes of the samples and no division.
//
// Threads: window thread (one set of kept rows per thread). The tables are
// read without a lock.

#include <cstdint>
#include <vector>

#include "core/trend_history.h"

namespace fbg::ui {

// What a pixel row is mapped with.
struct PixelMapping {
  float ymin = 0;
  float ymax = 0;
  int h = 0;
  bool operator==(const PixelMapping&) const = default;
};

class RowPixels {
 public:
  // A sample outside GraphYMin .. GraphYMax (or NaN): skipped by the curve.
  static constexpr int16_t kSkipped = INT16_MIN;

  // Whether the pixel rows of a picture of height h fit the kept rows.
  static bool Fits(int h);

  // Brings the pixel rows of the row's samples 0 .. count - 1 up to date and
  // returns them in the row's ring order: sample i's at PlaceOf(row, i).
  // changes must be read before row (as TrendHistory says); the history is
  // asked again after it.
  const int16_t* Update(const TrendHistory& history, int slot, const TrendRowView& row,
                        TrendHistory::Changes changes, int count, const PixelMapping& mapping);

  // Samples mapped by the last Update, for tests: the whole row, or the few
  // appended since the pass before.
  int LastMapped() const { return lastMapped_; }

  // Where sample i of the row lies in its storage.
  static int PlaceOf(const TrendRowView& row, int i) {
    return i < row.wrap ? static_cast<int>(row.first - row.storage) + i : i - row.wrap;
  }

 private:
  void Map(const TrendRowView& row, int from, int count);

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

// The kept pixel rows of a slot, on the calling thread.
RowPixels& KeptRowPixels(int slot);
// Drops every kept pixel row of the calling thread.
void ForgetRowPixels();

}  // namespace fbg::ui
