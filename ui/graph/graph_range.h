#pragma once
// The graph's Y range commands of the main dialog. The dialog reads the edit
// fields (ReadEditNumber) and passes the numbers in; these functions change the
// options and return the texts the dialog shows in edits 1019 and 1020 and in
// status field 1008.
//
// Threads: window thread only (the options belong to the window; the tables
// are only read).

#include <QString>
#include <optional>

#include "core/tables.h"
#include "ui/view_state/display_options.h"

namespace fbg::ui {

inline constexpr float kEqualRangeWidening = 2.0f;  // button 1001 with lo == hi
inline constexpr const char* kRangeOrderError = "Error,MaxWL<MinWL.";

// Texts for edits 1019 (GraphYMin) and 1020 (GraphYMax), "%.2f".
struct RangeTexts {
  QString yMin;
  QString yMax;
};

// Outcome of button 1001.
struct ManualRangeResult {
  bool applied = false;             // false: lo > hi, the range is unchanged
  QString statusText;               // for field 1008 when !applied
  std::optional<QString> yMaxText;  // new text of 1020 when hi was raised
};

// GraphYMin = 1510000, GraphYMax = 1565000. Start-up, button 1002, check box
// 1026 cleared, device-mode change.
RangeTexts DefaultRange(DisplayOptions& options);

// Button 1001 "设置范围" with the numbers read from 1019 (lo) and 1020 (hi).
// lo > hi: error text, nothing changes. lo == hi: hi = lo + 2. A NaN on either
// side counts as an order error (it cannot make a usable range).
ManualRangeResult ApplyManualRange(DisplayOptions& options, float lo, float hi);

// Range part of button 1002 "恢复初始值": default range and DrawPhysical off.
// The dialog also clears check box 1026 (without a click), runs ResetAll and
// re-creates the list rows.
RangeTexts RestoreInitialRange(DisplayOptions& options);

// Check box 1026 clicked, ticked = its new state (also stored in
// options.DrawPhysical). Ticked: the extremes of SensorValue over the present
// sensors of all present channels (shown or not), widened by
// options.RangeBoundary; no present sensor leaves the range unchanged and
// returns nullopt. Cleared: the default range.
std::optional<RangeTexts> DrawPhysicalToggled(const Tables& tables, DisplayOptions& options,
                                              bool ticked);

// Values written at window close: "MinWL", "MaxWL", "RANGEADJUST" of section
// "parameter".
struct SavedRange {
  float MinWL;
  float MaxWL;
  float RangeAdjust;
};
SavedRange RangeToSave(const DisplayOptions& options);

// Start-up, after DefaultRange: the saved range (read with the present values
// as defaults) becomes the range; returns the texts for 1019 and 1020.
RangeTexts RestoreSavedRange(DisplayOptions& options, float minWL, float maxWL);

// Text of edit 1010 for a boundary ("%.02f").
QString RangeBoundaryText(float boundary);

// "%.2f" of a range value, as every range command shows it.
QString RangeValueText(float value);

}  // namespace fbg::ui
