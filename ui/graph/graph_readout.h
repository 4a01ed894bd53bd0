#pragma once
// The cursor read-out: what the graph shows under a pixel. The X position
// (sample number and, where known, its receive time) and the nearest curve
// drawn there with its channel, sensor and value (wavelength in pm, or the
// physical quantity); for spectra the sample and its intensity (the station
// knows no wavelength scale for a spectrum's samples).
//
// Pure: computed from the tables, the layout of the last pass and the
// options it drew with, so it is tested without events.
// Threads: window thread. The tables are read without a lock.

#include <QPoint>
#include <QString>

#include "core/tables.h"
#include "ui/graph/graph_layout.h"
#include "ui/view_state/display_options.h"

namespace fbg::ui {

struct Readout {
  bool shown = false;  // the pixel lies on the plot of a drawn picture
  QString text;        // lines separated by '\n'
  bool curve = false;  // a curve was found near the pixel
  int channel = -1;    // its channel and sensor, 0-based
  int sensor = -1;
};

Readout ReadoutAt(const Tables& tables, const GraphLayout& layout, const DisplayOptions& options,
                  QPoint pixel);

}  // namespace fbg::ui
