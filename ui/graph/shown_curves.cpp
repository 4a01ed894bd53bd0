#include "ui/graph/shown_curves.h"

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
  if (o.SingleSensorMode) return 1;
  int count = 0;
  ForEachShown(t, o, [&count](const ShownCurve&) { ++count; });
  return count;
}

}  // namespace fbg::ui
