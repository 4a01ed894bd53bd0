#pragma once
// The axes of the graph: two grey lines along the margins with ticks, labels
// and arrow heads, and the light grid behind the curves. Labels show
// GraphXSpan along X and the Y range along Y.

#include <QPainter>
#include <QString>
#include <vector>

#include "core/limits.h"
#include "ui/graph/graph_geometry.h"
#include "ui/view_state/display_options.h"

namespace fbg::ui {

inline const QColor kGridColour(232, 232, 232);

// Draws the axes of the plot in an area of w x h pixels. Every label lies
// outside the plot: the X labels below the X axis, the Y labels left of the
// Y axis's ticks, ending there. Labels never overlap: one that would run into
// the one before it (or an X label into the span label at the end) is left
// out, and no tick or X label lies beyond the X arrow's tip. The live X axis
// is labelled at round counts (1, 2 or 5 times a power of ten) from 0 to
// GraphXSpan, placed as the samples are, with GraphXSpan at its end. yUnit,
// when not empty, follows the top Y label. xTexts, when not empty, are the X
// labels instead of the sample numbers (the time axis): one per plot column
// from the Y axis on (index 0 at plot.left), empty where none is; each
// text gets a major tick; no span label then. Leaves the painter's pen and
// font as it found them.
void DrawAxes(QPainter& painter, int w, int h, const PlotArea& plot, const DisplayOptions& options,
              const QString& yUnit = QString(), const std::vector<QString>& xTexts = {});

// Where the given X labels go (xTexts of DrawAxes, one per plot column): the
// rectangle of each text, a null one for a text left out (empty, or running
// into the one before it or past the arrow's tip). Pure layout.
std::vector<QRect> XTextLabelRects(const QFontMetrics& fm, int w, int h, const PlotArea& plot,
                                   const std::vector<QString>& xTexts);

// The grid inside the plot at the labelled ticks of the live X axis for
// xSpan (the wavelength span unless told), or, given the time axis's texts
// (xTexts of DrawAxes), at its labelled columns; drawn before the curves.
void DrawGrid(QPainter& painter, int h, const PlotArea& plot, int xSpan = kTrendRowCapacity,
              const std::vector<QString>& xTexts = {});

// Where the X labels go for an area of width w, its plot and the given span:
// the rectangles of the labels drawn, the span label last. Pure layout, so
// that tests check it without pixels.
std::vector<QRect> XLabelRects(const QFontMetrics& fm, int w, int h, const PlotArea& plot,
                               int xSpan);

// The live X labels (no time axis, not zoomed) with their texts: round
// counts at their ticks, then the span label. Pure layout.
struct XLabel;
std::vector<XLabel> XLabels(const QFontMetrics& fm, int h, const PlotArea& plot, int xSpan);

// Decimals of the range labels: the range commands' two ("%.2f").
inline constexpr int kRangeLabelDecimals = 2;

// The texts of the labelled Y ticks, bottom to top, yUnit after the top one;
// with decimals as asked, or none when every label is whole.
std::vector<QString> YLabelTexts(float ymin, float ymax, const QString& yUnit,
                                 int decimals = kRangeLabelDecimals);

// The left border the Y labels of this range need: the widest label, the
// ticks that cross the axis and a gap between them.
int YLabelMargin(const QFontMetrics& fm, float ymin, float ymax, const QString& yUnit,
                 int decimals = kRangeLabelDecimals);

// Where the Y labels go: right-aligned against the ticks left of the plot,
// one rectangle per label of YLabelTexts, the top one always; a null one for
// a label left out because it would overlap the top one or the one below.
// Pure layout.
std::vector<QRect> YLabelRects(const QFontMetrics& fm, int h, const PlotArea& plot, float ymin,
                               float ymax, const QString& yUnit,
                               int decimals = kRangeLabelDecimals);

// Zoomed view (options.View.zoomed; the options as WithShownRange gives
// them): the Y labels' decimals, more when the range is narrow.
int YLabelDecimals(const DisplayOptions& shown);

// The X labels of a zoomed view: the sample numbers of ZoomedViewTicks at
// their own positions, left-aligned there like the live labels, none past
// the arrow's tip; the rectangles of the labels drawn, with their texts.
// xTexts, when not empty, are the labels instead (the time axis): one per
// plot column, as for DrawAxes. Pure layout.
struct XLabel {
  QRect rect;
  QString text;
};
std::vector<XLabel> ZoomedXLabels(const QFontMetrics& fm, int w, int h, const PlotArea& plot,
                                  const GraphViewport& view,
                                  const std::vector<QString>& xTexts = {});

// The grid of a zoomed view: at its labelled X ticks and the Y ticks.
void DrawZoomedGrid(QPainter& painter, int h, const PlotArea& plot, const GraphViewport& view);

}  // namespace fbg::ui
