#pragma once
// The part of the data the graph shows, and how its X axis is labelled.
//
// Live (not zoomed), the graph shows what the range commands set: every
// sample of the row length across the plot and GraphYMin..GraphYMax. Zoomed,
// it shows the stretch of samples and values the operator chose with the
// mouse or the keys; that stretch stays where it was put while data keep
// arriving ("冻结视图"), until the operator returns to the live view.
//
// Threads: window thread only (a plain value inside DisplayOptions).

#include <bitset>
#include <cstdint>

#include "core/limits.h"

namespace fbg::ui {

struct GraphViewport {
  // false: the live view; the fields below mean nothing.
  bool zoomed = false;
  // Samples at the plot's left end and at its right end (its width spans
  // xLast - xFirst samples). Wavelength rows number their samples by the
  // frame they came from (absolute: the row's logical index plus
  // NewestFrame - TrendLast), so a row that scrolls under a zoomed view
  // leaves it in place and every row's sample of one frame lies at the same
  // x; rows without frames count their appends instead. Spectra count from
  // sample 0.
  double xFirst = 0.0;
  double xLast = 0.0;
  // The values at the bottom and the top of the plot. Applied to
  // GraphYMin/GraphYMax (and so to the range fields and the saved range) only
  // when the operator asks for it.
  float yMin = 0.0f;
  float yMax = 0.0f;
  bool operator==(const GraphViewport&) const = default;
};

// "时间坐标": what the X labels count.
enum class XAxisKind : uint8_t {
  kSamples = 0,        // sample numbers (the range commands' axis)
  kSecondsBefore = 1,  // seconds before the newest sample
  kClockTime = 2,      // wall-clock time of reception
};

// The kind shown by item index of the "时间坐标" box (and stored in
// config.ini); an index that names none gives sample numbers.
inline XAxisKind XAxisOfIndex(int index) {
  return index == 1   ? XAxisKind::kSecondsBefore
         : index == 2 ? XAxisKind::kClockTime
                      : XAxisKind::kSamples;
}

// Curves the operator switched off by clicking their legend line, by flat
// sensor index (channel * 30 + sensor). Their legend lines stay, marked, so
// that a second click brings them back.
using HiddenCurves = std::bitset<kSensorSlotCount>;

}  // namespace fbg::ui
