#include "monitor/jump_monitor.h"

#include <cmath>
#include <utility>

namespace fbg {

JumpMonitor::JumpMonitor(const Tables& tables, MessageSink& sink, std::string directory,
                         LocalClock clock)
    : tables_(tables), log_(sink, std::move(directory), std::move(clock)) {}

void JumpMonitor::CheckJump(int channel, int sensor, bool hasStep, float step) {
  if (!hasStep) return;  // the first sample since a reset has nothing to compare with
  if (channel < 0 || channel >= kChannelCount || sensor < 0 || sensor >= kSensorsPerChannel) return;
  if (tables_.modes.JumpMonitorOn.load(std::memory_order_relaxed) == 0) return;
  // In double, so neither side is rounded: a step equal to the threshold is no jump.
  const double threshold = tables_.modes.JumpThreshold.load(std::memory_order_relaxed);
  if (!(static_cast<double>(std::fabs(step)) > threshold)) return;

  const TrendRowView row = tables_.trend.Row(SensorIndex(channel, sensor));
  const int32_t n = row.last;
  if (n < 1) return;  // the window thread emptied the row meanwhile
  if (n >= 2) log_.WriteChangeLogRow(channel, sensor, row.At(n - 2), false);
  log_.WriteChangeLogRow(channel, sensor, row.At(n - 1), false);
  log_.WriteChangeLogRow(channel, sensor, row.At(n), true);
  if (alarms_ != nullptr) {
    alarms_->OfferJump(channel, sensor, row.At(n), static_cast<float>(threshold));
  }
}

}  // namespace fbg
