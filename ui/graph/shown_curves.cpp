/*
 * Walks channels, then each channel's sensors, keeping only sensors present on a present, shown
 * channel. All three entry points share this walk, so they list curves in one order.
 */
#include "ui/graph/shown_curves.h"

#include <algorithm>

namespace fbg::ui {
namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;

template <typename Take>
void ForEachShown(const Tables& t, const DisplayOptions& o, Take take) {
  for (int c = 0; c < kChannelCount; ++c) {
    if (!t.ChannelPresent[c].load(kRelaxed) || !o.ChannelShown[c]) continue;
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      const int slot = SensorIndex(c, s);
      if (!t.sensors.SensorPresent[slot].load(kRelaxed)) continue;
      take(ShownCurve{c, s, slot, o.CurveHidden[slot]});
    }
  }
}
}  // namespace

void ListShownCurves(const Tables& t, const DisplayOptions& o, std::vector<ShownCurve>& out) {
  out.clear();
  ForEachShown(t, o, [&out](const ShownCurve& c) { out.push_back(c); });
}

int PossibleCurveCount(const Tables& t, const DisplayOptions& o) {
  // Single-sensor mode counts one line, whatever is present or hidden.
  if (o.SingleSensorMode) return 1;
  int count = 0;
  ForEachShown(t, o, [&count](const ShownCurve&) { ++count; });
  return count;
}

std::vector<ViewCurve> ViewCurves(const Tables& tables, const DisplayOptions& options) {
  std::vector<ViewCurve> curves;
  if (options.SingleSensorMode) {
    // Presence is not checked here. The selection is clamped, so SelectedSensor -1 becomes sensor
    // 0, and only a hidden curve is dropped.
    const ViewCurve v{std::clamp(options.SelectedChannel, 0, kChannelCount - 1),
                      std::clamp(options.SelectedSensor, 0, kSensorsPerChannel - 1)};
    if (!options.CurveHidden[SensorIndex(v.channel, v.sensor)]) curves.push_back(v);
    return curves;
  }
  ForEachShown(tables, options, [&curves](const ShownCurve& c) {
    // Hidden curves stay in ListShownCurves but are not drawn.
    if (!c.hidden) curves.push_back(ViewCurve{c.channel, c.sensor});
  });
  return curves;
}

}  // namespace fbg::ui
