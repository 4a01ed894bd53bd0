#pragma once
// The curve of the single-sensor drawing outside a zoomed view, through the
// one pipeline (frame_curve.h). A wavelength row (or its physical values)
// is placed by frame as the live multi-sensor strip places it: the row
// length of frames across the plot, the newest at the right end, the
// column of the oldest frame shown left empty; a spectrum by sample index
// from 0, the row length across. Nothing is skipped: values outside the
// range are drawn beyond the plot and clipped at the picture's edges, and a
// value of exactly 0 lies on the X axis whatever the range.
//
// With automatic ranging the range widens as the row is read, oldest
// sample first, and each sample is drawn in the range as it stood once the
// sample was taken in; the curve is reduced in pieces of one range each.
//
// Threads: window thread. The tables are read without a lock.

#include "ui/graph/curve_context.h"

namespace fbg::ui {

// Draws sensor (channel, sensor)'s row, widening options' range as told
// above and taking every value drawn into extremes.
void DrawSingleSensorCurve(const CurveContext& ctx, int channel, int sensor,
                           PassExtremes& extremes);

}  // namespace fbg::ui
