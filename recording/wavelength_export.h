#pragma once
// Button 1006 "列式保存波长...": a snapshot of the present wavelengths as a
// table, appended to a file: a header "CH01,CH03," with one column per
// present channel, then one line per sensor position that has a wavelength in
// at least one present channel, each cell the wavelength truncated towards
// zero to whole pm ("%ld,") or "," when that channel has none there. Lines
// end with CR LF. The file chooser is the window's part.
//
// Threads: the window thread; reads the tables while the receive worker may
// write them (a line may mix two successive frames).

#include <cstddef>
#include <string>

#include "core/tables.h"

namespace fbg {

struct ExportResult {
  bool ok = false;
  // When not ok: what went wrong, for the status field.
  std::string error;
};

// The export text for the present tables.
std::string WavelengthColumnsText(const Tables& tables);

// Appends WavelengthColumnsText to the file at path and closes it. Nothing is
// written when the file cannot be opened; no file stays open either way.
ExportResult ExportWavelengthColumns(const Tables& tables, const std::string& path);

}  // namespace fbg
