#include "ui/graph/view_csv.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

#include "core/physical_value.h"
#include "core/trend_history.h"

namespace fbg::ui {
namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
// Enough digits to give back the float drawn.
constexpr int kValueDigits = 9;
}  // namespace

std::vector<ViewCurve> ViewCurves(const Tables& tables, const DisplayOptions& options) {
  std::vector<ViewCurve> curves;
  if (options.SingleSensorMode) {
    const ViewCurve v{std::clamp(options.SelectedChannel, 0, kChannelCount - 1),
                      std::clamp(options.SelectedSensor, 0, kSensorsPerChannel - 1)};
    if (!options.CurveHidden[SensorIndex(v.channel, v.sensor)]) curves.push_back(v);
    return curves;
  }
  for (int c = 0; c < kChannelCount; ++c) {
    if (!tables.ChannelPresent[c].load(kRelaxed) || !options.ChannelShown[c]) continue;
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      const int k = SensorIndex(c, s);
      if (tables.sensors.SensorPresent[k].load(kRelaxed) && !options.CurveHidden[k]) {
        curves.push_back(ViewCurve{c, s});
      }
    }
  }
  return curves;
}

bool WriteViewCsv(const QString& path, const Tables& tables, const DisplayOptions& options,
                  QString* error) {
  const std::vector<ViewCurve> curves = ViewCurves(tables, options);
  const bool spectrum = tables.modes.DeviceMode.load(kRelaxed) == kSpectrumMode;
  const bool physical = options.DrawPhysical && !spectrum;
  std::vector<TrendRowView> rows;
  std::vector<int32_t> counts;
  int32_t longest = 0;
  QByteArray text = "sample";
  for (const ViewCurve& v : curves) {
    const TrendRowView row = tables.trend.Row(SensorIndex(v.channel, v.sensor));
    const int32_t count = std::min<int32_t>(row.last + 1, kTrendRowCapacity);
    rows.push_back(row);
    counts.push_back(count);
    longest = std::max(longest, count);
    text += QStringLiteral(",CH%1-S%2").arg(v.channel + 1).arg(v.sensor + 1).toLatin1();
  }
  text += '\n';
  for (int32_t i = 0; i < longest; ++i) {
    text += QByteArray::number(i);
    for (size_t k = 0; k < curves.size(); ++k) {
      text += ',';
      if (i >= counts[k]) continue;
      float v = rows[k].At(i);
      if (physical) v = PhysicalValue(tables, curves[k].channel, curves[k].sensor, v);
      // QByteArray::number never uses the desktop's decimal comma.
      text += QByteArray::number(static_cast<double>(v), 'g', kValueDigits);
    }
    text += '\n';
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    if (error != nullptr) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace fbg::ui
