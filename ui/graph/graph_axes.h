#pragma once
// The axes of the graph: two grey lines along the margins with ticks, labels
// and arrow heads. Labels show GraphXSpan along X and the Y range along Y.

#include <QPainter>

#include "ui/view_state/display_options.h"

namespace fbg::ui {

// Draws the axes for an area of w x h pixels. Leaves the painter's pen and
// font as it found them.
void DrawAxes(QPainter& painter, int w, int h, const DisplayOptions& options);

}  // namespace fbg::ui
