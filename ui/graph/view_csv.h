#pragma once
// The data behind the graph as a CSV file: the receive time and the sample
// number, then one column per curve the graph shows, with the values it draws (wavelength, physical
// quantity or spectrum intensity). The decimal point is always '.', whatever
// the desktop's language, so that the file reads the same everywhere.
//
// Threads: window thread. The tables are read without a lock.

#include <QString>
#include <vector>

#include "core/tables.h"
#include "ui/graph/shown_curves.h"
#include "ui/view_state/display_options.h"

namespace fbg::ui {

// Writes the header "time,sample,CH1-S1,..." and one line per sample: the
// receive time of the sample (local ISO 8601 with milliseconds, taken from
// the longest curve as the time axis takes it; empty where none is known, as
// for spectra), its number as the graph counts it, then the curves' values
// (empty where a curve has no sample there). Live, every sample of the
// longest curve, by index; zoomed, only the samples of the view's stretch,
// numbered as its X axis numbers them (all their values, also those outside
// the view's range). False with the system's reason in *error when the file
// cannot be written.
bool WriteViewCsv(const QString& path, const Tables& tables, const DisplayOptions& options,
                  QString* error);

class RecordingRows;  // recording_source.h

// The same for a recording the graph shows: its view's stretch of rows
// (options.View, in rows), numbered by row, the curves it shows, the values
// and times as the file has them (whole seconds spread over their rows),
// read again from the files a window of rows at a time.
bool WriteRecordingViewCsv(const QString& path, const RecordingRows& rows,
                           const DisplayOptions& options, QString* error);

}  // namespace fbg::ui
