#pragma once
// What the readings list and the graph show, as chosen by the operator in the
// main dialog. The dialog owns one instance, writes it from its control
// handlers and hands it to ListPass and GraphPass; the passes write back only
// the fields marked "written by the passes".
//
// Threads: window thread only. Nothing here is shared with a worker, so the
// fields are plain values.

#include <cstdint>

#include "core/limits.h"
#include "ui/view_state/graph_viewport.h"

namespace fbg::ui {

// The range the graph starts with and returns to (picometres).
inline constexpr float kDefaultGraphYMin = 1510000.0f;
inline constexpr float kDefaultGraphYSpan = 55000.0f;
inline constexpr float kDefaultGraphYMax = kDefaultGraphYMin + kDefaultGraphYSpan;
// GraphXSpan at start-up, before any multi-sensor pass has computed one.
inline constexpr int kStartupGraphXSpan = 768;
// Edit 1010 at a first start.
inline constexpr float kDefaultRangeBoundary = 2.0f;
// ShownStatusCode at start-up: differs from every StatusCode the device can
// report through this field, so the first list pass writes it.
inline constexpr int kInitialShownStatusCode = 10;

struct DisplayOptions {
  // Channel check boxes 1069-1084, 1087, 1088, 1090-1103: 1 = the channel's
  // sensors are listed and drawn in the multi-sensor layouts. Index 0 = channel 1.
  uint8_t ChannelShown[kChannelCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                         1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // Check box 1089: 0 stops all graph drawing (GraphPass does nothing).
  bool CurveRefresh = true;
  // Check box 1064: compact list layout (33 columns, 30 rows) instead of the
  // full one (15 columns, 960 rows). Not saved.
  bool CompactList = true;
  // Check box 1013: list and graph show only SelectedChannel/SelectedSensor.
  bool SingleSensorMode = false;
  // Combo 1021 index, 0..kChannelCount-1. The passes clamp it before use.
  int SelectedChannel = 0;
  // Combo 1022 index, 0..kSensorsPerChannel-1. The passes clamp it before use.
  int SelectedSensor = 0;
  // Check box 1023 "auto range": GraphPass widens the range to the drawn
  // values plus RangeBoundary on passes with new data.
  bool AutoRange = false;
  // Check box 1026: the graph draws physical quantities instead of wavelengths.
  bool DrawPhysical = false;
  // Copy of the receive worker's DataArrived flag, taken by RefreshPass before
  // it runs GraphPass (automatic ranging acts only on passes with new data).
  bool DataArrived = false;

  // The graph's Y range: value at the bottom and at the top of the plot area.
  // Written by the range commands (graph_range.h) and by GraphPass (automatic
  // ranging, spectrum resets).
  float GraphYMin = kDefaultGraphYMin;
  float GraphYMax = kDefaultGraphYMax;
  // Count printed at the right end of the X axis and X scale of spectra.
  // Written by the passes: the multi-sensor drawing recomputes it, the
  // multi-sensor list pass sets it to 0.
  int GraphXSpan = kStartupGraphXSpan;
  // Edit 1010, read by the dialog into this field before every pass and before
  // the range commands that use it (text that is not a number reads as 0).
  float RangeBoundary = kDefaultRangeBoundary;

  // Shown in field 1053 as two upper-case hex digits. Nothing changes it yet;
  // it is here so that the list and the graph show the same value.
  int StatusCode = 0;

  // The operator's view into the graph: zoom and pan (mouse, keys), the X
  // labels ("时间坐标", saved with the display options) and the curves hidden
  // from the legend. Not written by the passes.
  GraphViewport View;
  XAxisKind XAxis = XAxisKind::kSamples;
  HiddenCurves CurveHidden;
};

}  // namespace fbg::ui
