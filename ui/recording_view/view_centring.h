#pragma once
// Where a jump (to a time, or a click in the overview) puts the graph's view
// of a recording, whose X counts rows.
//
// Threads: pure functions; any thread.

#include <cstdint>

#include "ui/view_state/graph_viewport.h"

namespace fbg::ui {

// A jump from the whole run (a view not zoomed) shows this share of it.
inline constexpr int64_t kJumpFromWholeRunDivisor = 10;
// Rows a view spans at least.
inline constexpr double kMinViewRows = 2.0;

// The view centred on row, as wide in rows as view (a view not zoomed: a
// tenth of the run, with the Y range yMin..yMax), moved inside the run
// [0, rows - 1] when it would stick out; a view wider than the run shows
// it whole.
GraphViewport CentredOn(const GraphViewport& view, double row, int64_t rows, float yMin,
                        float yMax);

}  // namespace fbg::ui
