#pragma once
// The axes of the graph: two grey lines along the margins with ticks, labels
// and arrow heads, and the light grid behind the curves. Labels show
// GraphXSpan along X and the Y range along Y.

#include <QPainter>
#include <QString>

#include "ui/view_state/display_options.h"

namespace fbg::ui {

inline const QColor kGridColour(232, 232, 232);

// Draws the axes for an area of w x h pixels. Labels never overlap: an X
// label that would run into the one before it or into the span label at the
// end is left out; Y labels stand on white, so neither the axis nor a curve
// runs through them. yUnit, when not empty, follows the top Y label. Leaves
// the painter's pen and font as it found them.
void DrawAxes(QPainter& painter, int w, int h, const DisplayOptions& options,
              const QString& yUnit = QString());

// The grid inside the plot at the labelled ticks, drawn before the curves.
void DrawGrid(QPainter& painter, int w, int h);

// Where the X labels go for an area of width w and the given span: the
// rectangles of the labels drawn, the span label last. Pure layout, so that
// tests check it without pixels.
std::vector<QRect> XLabelRects(const QFontMetrics& fm, int w, int h, int xSpan);

}  // namespace fbg::ui
