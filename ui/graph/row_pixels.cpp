#include "ui/graph/row_pixels.h"

#include <algorithm>

#include "core/limits.h"
#include "ui/graph/graph_geometry.h"

namespace fbg::ui {

bool RowPixels::Fits(int h) {
  // In-range values lie between the axis and the plot's top, both inside a
  // picture this high.
  constexpr int kTallest = 16384;
  return PlotHeight(h) > 0 && h <= kTallest;
}

RowPixelView RowPixels::Update(const TrendHistory& history, int slot, const TrendRowView& row,
                               TrendHistory::Changes changes, int count,
                               const PixelMapping& mapping, std::vector<float>& values,
                               std::vector<int>& ys) {
  // Counted after the view was read: at least every sample it shows.
  const uint64_t shownAtMost = history.RowChanges(slot).appends;
  if (places_.empty()) places_.resize(kTrendRowCapacity);
  int from = 0;
  if (valid_ && instance_ == history.Instance() && rewrites_ == changes.rewrites &&
      mapping_ == mapping && shownAtMost >= appends_) {
    // The samples the last view did not show: those appended since it was
    // counted, and the one it may have counted unshown. They are the row's
    // newest; every older sample is still in the place it was mapped in.
    const uint64_t fresh = shownAtMost - appends_ + 1;
    from = fresh >= static_cast<uint64_t>(count) ? 0 : count - static_cast<int>(fresh);
  }
  mapping_ = mapping;
  Map(row, from, count, values, ys);
  lastMapped_ = count - from;
  valid_ = true;
  instance_ = history.Instance();
  rewrites_ = changes.rewrites;
  appends_ = changes.appends;
  return RowPixelView(places_.data(), row);
}

void RowPixels::Map(const TrendRowView& row, int from, int count, std::vector<float>& values,
                    std::vector<int>& ys) {
  const int n = count - from;
  if (n <= 0) return;
  values.resize(static_cast<size_t>(n));
  ys.resize(static_cast<size_t>(n));
  CopyRow(row, from, count, values.data());
  ValuesToY(values.data(), ys.data(), n, mapping_.ymin, mapping_.ymax, mapping_.h);
  const float ymin = mapping_.ymin;
  const float ymax = mapping_.ymax;
  for (int k = 0; k < n; ++k) {
    const float v = values[k];
    places_[PlaceOf(row, from + k)] =
        ymin <= v && v <= ymax ? static_cast<int16_t>(ys[k]) : kSkipped;
  }
}

}  // namespace fbg::ui
