#pragma once
// The graph of a recording read back, drawn by the zoomed view's pipeline
// (graph_zoom_curve.h, the reducer and the raster) from RecordingSources in
// place of the live history. The view is always a stretch of rows: xFirst
// and xLast are row numbers (frame k = row k), from 2 rows to the whole run.
// What a recording shows is decided here, once, for the drawing, the
// legend, the read-out, the automatic range, the time axis and the view's
// CSV: the curves (RecordingCurves), their quantity (RecordingQuantity) and
// the series each reads (CurveSeries).
//
// Threads: window thread. No tables are read: a recording is shown also
// while the link is closed.

#include <QPainter>
#include <QPoint>
#include <QSize>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "ui/graph/curve_quantity.h"
#include "ui/graph/graph_layout.h"
#include "ui/graph/graph_readout.h"
#include "ui/graph/graph_zoom_curve.h"
#include "ui/graph/pixel_target.h"
#include "ui/graph/recording_source.h"
#include "ui/graph/shown_curves.h"
#include "ui/graph/whole_curve_buffers.h"
#include "ui/view_state/display_options.h"

namespace fbg::ui {

// Wavelengths, or the physical values as the file stored them.
CurveQuantity RecordingQuantity(const DisplayOptions& options);
// The series of a sensor slot a curve of that quantity reads.
int CurveSeries(int slot, CurveQuantity quantity);

// The curves of a recording in drawing order, as ListShownCurves lists the
// live ones: the chosen sensor, or every sensor with a reading of every
// shown channel; those switched off from the legend marked hidden.
void RecordingCurves(const RecordingRows& rows, const DisplayOptions& options,
                     std::vector<ShownCurve>& out);

// The widest view of a recording in rows: the whole run, at least 2 rows.
double WholeRunSpan(int64_t rows);
// The whole run read so far, Y as the options ask: the drawn values'
// extremes widened by RangeBoundary with automatic ranging, else
// GraphYMin..GraphYMax.
GraphViewport WholeRunView(const RecordingRows& rows, const DisplayOptions& options);
// The lowest and highest value the options' curves take over rows
// [from, to), widened by RangeBoundary; empty without any value.
std::optional<std::pair<float, float>> RecordingRange(const RecordingRows& rows,
                                                      const DisplayOptions& options, int64_t from,
                                                      int64_t to);

// One picture of the recording over an area on painter (pixels: the
// painter's image where its pixels are written directly, else null and
// lines go through the painter). options.View is the view (zoomed, in
// rows). Prepares the rows for the view (RecordingRows::Prepare). Returns
// where it put things; *failure gets the reason when rows could not be read
// again (the curves are then drawn from what is held).
GraphLayout PaintRecordingGraph(QPainter& painter, const PixelTarget& pixels, QSize area,
                                RecordingRows& rows, const DisplayOptions& options,
                                ZoomedCurveBuffers& zoomed, WholeCurveBuffers& whole,
                                QString* failure = nullptr);

// The cursor read-out over a recording's picture: the row under the pixel
// and its time as the file has it (marked approximate where the file has
// whole seconds only), and the nearest curve's value there.
Readout RecordingReadoutAt(const RecordingRows& rows, const GraphLayout& layout,
                           const DisplayOptions& options, QPoint pixel);

}  // namespace fbg::ui
