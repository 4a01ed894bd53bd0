#pragma once
// Which curves the multi-sensor graph considers, in drawing order: every
// present sensor of every present channel the operator shows. One list for
// everything that asks (the drawing, the legend's room, the range); a curve
// switched off from its legend line is listed, marked hidden.
//
// Threads: window thread. The tables are read without a lock.

#include <vector>

#include "core/tables.h"
#include "ui/view_state/display_options.h"

namespace fbg::ui {

struct ShownCurve {
  int channel = 0;  // 0-based
  int sensor = 0;   // 0-based
  int slot = 0;     // SensorIndex(channel, sensor)
  bool hidden = false;
};

// The list into out (cleared first; kept by the caller so that a pass does
// not allocate it anew).
void ListShownCurves(const Tables& t, const DisplayOptions& o, std::vector<ShownCurve>& out);

// How many curves ListShownCurves lists, or 1 for the single-sensor drawing:
// the legend needs at most this many lines.
int PossibleCurveCount(const Tables& t, const DisplayOptions& o);

struct ViewCurve {
  int channel;  // 0-based
  int sensor;   // 0-based
};

// The curves the graph draws (and the read-out, the time axis and the
// view's CSV read) for the tables and options as they stand, in
// drawing order: the chosen sensor, or every present sensor of every present,
// shown channel; none switched off from its legend line.
std::vector<ViewCurve> ViewCurves(const Tables& tables, const DisplayOptions& options);

}  // namespace fbg::ui
