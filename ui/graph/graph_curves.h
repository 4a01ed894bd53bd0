#pragma once
// The curves of one graph pass drawn whole: one chosen sensor, or every
// shown sensor (or every channel's spectrum), each in its colour through the
// one reducer and raster, with legends.
//
// Threads: window thread. The tables are read without a lock.

#include <QPainter>
#include <vector>

#include "core/tables.h"
#include "ui/graph/curve_context.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/graph_legend.h"
#include "ui/graph/pixel_target.h"
#include "ui/view_state/display_options.h"

namespace fbg::ui {

// Curve of SelectedChannel/SelectedSensor in red, placed by frame as the live
// strip (single_sensor_curve.h), with automatic widening of the range while
// drawing (check box 1023, wavelength mode); sets GraphXSpan to the samples
// across the plot. Adds the curve's legend entry.
void DrawSingleSensor(const CurveContext& ctx, PassExtremes& extremes,
                      std::vector<LegendEntry>& legend);

// Curves of every present sensor of every present, shown channel; recomputes
// GraphXSpan. Points outside the range are skipped in wavelength mode (the
// live strip's full pass, whole_live_curves.h); spectra by sample index. Adds
// a legend entry for every curve that drew something, in drawing order.
void DrawMultiSensor(const CurveContext& ctx, PassExtremes& extremes,
                     std::vector<LegendEntry>& legend);

}  // namespace fbg::ui
