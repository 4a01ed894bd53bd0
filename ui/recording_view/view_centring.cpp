/*
 * Places the view centred on a row. A view that is not zoomed first becomes the run's first tenth
 * with the given Y range; the width is then kept, but shifted inside the run.
 */
#include "ui/recording_view/view_centring.h"

#include <algorithm>

namespace fbg::ui {

GraphViewport CentredOn(const GraphViewport& view, double row, int64_t rows, float yMin,
                        float yMax) {
  GraphViewport out = view;
  if (!view.zoomed) {
    out.zoomed = true;
    out.yMin = yMin;
    out.yMax = yMax;
    out.xLast = static_cast<double>(rows / kJumpFromWholeRunDivisor);
    out.xFirst = 0.0;
  }
  const double lastRow = std::max(0.0, static_cast<double>(rows - 1));
  const double width = std::min(std::max(out.xLast - out.xFirst, kMinViewRows), lastRow);
  double first = row - width / 2.0;
  // For example, rows 1000, row 20, width 100: first is −30, which clamps to 0, giving the view
  // [0, 100].
  first = std::clamp(first, 0.0, std::max(0.0, lastRow - width));
  out.xFirst = first;
  // Width is 0 for a run of one row or none, yet the view still spans kMinViewRows.
  out.xLast = first + std::max(width, kMinViewRows);
  return out;
}

}  // namespace fbg::ui
