#pragma once
// One complete picture of the graph, drawn into an image the size of the
// graph area: white background, curves, legends, axes. GraphView keeps the
// image and shows it; tests render into their own images.
//
// Threads: window thread (QPainter on a QImage is safe on any one thread, but
// the options belong to the window). The tables are read without a lock.

#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>

#include "core/tables.h"
#include "ui/graph/curve_context.h"
#include "ui/graph/curve_quantity.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_layout.h"
#include "ui/view_state/display_options.h"

namespace fbg::ui {

// What a graph pass changed that the dialog shows in its fields.
struct GraphPassReport {
  // False when CurveRefresh is off (nothing at all was done) or the area is empty.
  bool drawn = false;
  // Field 1053: written on every pass that runs (CurveRefresh on).
  bool statusWritten = false;
  QString statusText;
  // Edits 1019 and 1020: the range changed by automatic ranging or by the
  // spectrum axis reset; the texts to show.
  bool rangeShown = false;
  QString yMinText;
  QString yMaxText;
  // The plot the pass drew its curves and axes in.
  PlotArea plot;
  // Where the pass put the samples, values and legend lines (drawn: false
  // when nothing was drawn).
  GraphLayout layout;
};

// One whole graph pass drawn from nothing into image (its size is the graph area; any format,
// fastest in Format_RGB32 or Format_ARGB32_Premultiplied): status text,
// white background, spectrum range reset, curves, automatic ranging, axes.
// CurveRefresh 0 returns a report with drawn = false and leaves image,
// options and tables untouched; an empty image gives only the status text.
// Clears SpectrumRangeReset/SpectrumAxisReset in tables when it acts on them.
// GraphPicture keeps the live picture between passes instead; this draws
// what it does not keep, and the every-sample reference.
// zoomed, whole: the curves' buffers of the picture that draws (none: this
// call's own, so nothing is kept for a next call).
GraphPassReport RenderWholeGraph(QImage& image, Tables& tables, DisplayOptions& options,
                                 CurveDrawing drawing = CurveDrawing::kPerColumn,
                                 ZoomedCurveBuffers* zoomed = nullptr,
                                 WholeCurveBuffers* whole = nullptr);

// The picture of the last pass again, at the image's size: curves and axes
// from the tables as they stand, with options as that pass left them. Changes
// nothing (no range reset taken, no automatic ranging): for a paint of a
// resized area while no pass draws. Returns where it put things.
GraphLayout RedrawGraph(QImage& image, const Tables& tables, DisplayOptions options,
                        ZoomedCurveBuffers* zoomed = nullptr, WholeCurveBuffers* whole = nullptr);

// The same picture through painter alone, on any paint device (an SVG
// generator, an image with a device pixel ratio) whose logical size is area.
void PaintGraphOn(QPainter& painter, QSize area, const Tables& tables,
                  const DisplayOptions& options);

// The plot within an area of w x h pixels for the tables and options as they
// stand: a left border for the widest Y label of the present range and a
// right one for the legend columns of every curve that may be drawn, so that
// neither labels nor legend ever lie on the plot.
PlotArea GraphPlotArea(int w, int h, const Tables& tables, const DisplayOptions& options);

// The plot within w x h for a legend of `curves` lines (of spectra:
// "CH:n" lines) and the Y labels of the options' shown range in unit.
PlotArea PlotFor(int w, int h, int curves, bool spectrumLegend, const DisplayOptions& o,
                 const QString& unit);

// The live view's layout: every sample of the row length (or, for the
// spectra of many channels, of GraphXSpan) across the plot, in the range the
// curves were drawn with.
GraphLayout LiveLayout(int w, int h, const PlotArea& plot, const Tables& t, const DisplayOptions& o,
                       CurveQuantity quantity, std::vector<LegendHit>&& legend);

// A zoomed view's part of the layout: the samples and values at the plot's
// edges (absolute sample numbers for wavelength rows).
void FillZoomedLayout(GraphLayout& layout, const GraphViewport& view, bool spectrum);

// The axes alone, as the paint handler draws them before a pass. Reads the
// range and GraphXSpan only; never changes anything.
void DrawAxesOnly(QImage& image, const DisplayOptions& options);

}  // namespace fbg::ui
