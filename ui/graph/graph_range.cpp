/*
 * Applies the main dialog's Y-range commands to DisplayOptions and returns the texts the range
 * edits should show. Each command writes GraphYMin and GraphYMax directly. The returned texts are
 * built from the stored values with the same two-decimal format, so the edits always show what the
 * graph will use. DrawPhysicalToggled only reads the sensor tables, through relaxed atomic loads.
 */
#include "ui/graph/graph_range.h"

#include "ui/view_state/number_text.h"

namespace fbg::ui {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr int kRangeDecimals = 2;

// Built from the options after they are written, so the texts show the stored values rather than
// what was typed.
RangeTexts Texts(const DisplayOptions& o) {
  return {RangeValueText(o.GraphYMin), RangeValueText(o.GraphYMax)};
}

}  // namespace

QString RangeValueText(float value) { return FixedText(value, kRangeDecimals).ToQString(); }

QString RangeBoundaryText(float boundary) {
  return FixedText(boundary, kRangeDecimals).ToQString();
}

RangeTexts DefaultRange(DisplayOptions& options) {
  options.GraphYMin = kDefaultGraphYMin;
  // The maximum is derived from the minimum plus a span, so the default range keeps its width
  // wherever the minimum lies.
  options.GraphYMax = options.GraphYMin + kDefaultGraphYSpan;
  return Texts(options);
}

ManualRangeResult ApplyManualRange(DisplayOptions& options, float lo, float hi) {
  ManualRangeResult result;
  // Written as "not lo <= hi" so that NaN on either side is refused as well.
  if (!(lo <= hi)) {
    result.statusText = QString::fromLatin1(kRangeOrderError);
    return result;
  }
  // Example: lo = hi = 1550 gives hi = 1552, and yMaxText carries "1552.00" so the dialog rewrites
  // 1020. In every other case yMaxText stays empty and the edit keeps what was typed.
  if (lo == hi) {
    hi = lo + kEqualRangeWidening;
    result.yMaxText = RangeValueText(hi);
  }
  options.GraphYMin = lo;
  options.GraphYMax = hi;
  result.applied = true;
  return result;
}

RangeTexts RestoreInitialRange(DisplayOptions& options) {
  options.DrawPhysical = false;
  return DefaultRange(options);
}

std::optional<RangeTexts> DrawPhysicalToggled(const Tables& tables, DisplayOptions& options,
                                              bool ticked) {
  options.DrawPhysical = ticked;
  if (!ticked) return DefaultRange(options);

  // A seen flag seeds both extremes from the first value, so a zero start never becomes an extreme
  // when all values lie on one side of it.
  bool seen = false;
  float lowest = 0.0f;
  float highest = 0.0f;
  for (int c = 0; c < kChannelCount; ++c) {
    if (!tables.ChannelPresent[c].load(kRelaxed)) continue;
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      const int i = SensorIndex(c, s);
      if (!tables.sensors.SensorPresent[i].load(kRelaxed)) continue;
      const float v = tables.sensors.SensorValue[i].load(kRelaxed);
      // Only NaN compares unequal to itself.
      if (v != v) continue;  // an undefined quantity gives no usable range
      if (!seen) {
        lowest = highest = v;
        seen = true;
      } else {
        if (v < lowest) lowest = v;
        if (v > highest) highest = v;
      }
    }
  }
  // No value anywhere: keep the range the operator had.
  if (!seen) return std::nullopt;
  // Example: values 1530 to 1560 with a boundary of 5 give a range of 1525 to 1565.
  const float b = options.RangeBoundary;
  options.GraphYMin = lowest - b;
  options.GraphYMax = highest + b;
  return Texts(options);
}

SavedRange RangeToSave(const DisplayOptions& options) {
  return SavedRange{options.GraphYMin, options.GraphYMax, options.RangeBoundary};
}

// No order check: the saved numbers are stored as read.
RangeTexts RestoreSavedRange(DisplayOptions& options, float minWL, float maxWL) {
  options.GraphYMin = minWL;
  options.GraphYMax = maxWL;
  return Texts(options);
}

}  // namespace fbg::ui
