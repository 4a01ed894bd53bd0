/*
 * Builds the cursor read-out for a live picture. The pixel is mapped to a sample through the
 * layout of the last pass, and the nearest drawn curve is looked for in that column. The result is
 * text lines: the rounded sample number, the receive time (not for spectra), and the curve's
 * channel, sensor and value. Values are converted to the layout's quantity and compared by drawn
 * Y, so the choice follows what is on screen.
 */
#include "ui/graph/graph_readout.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/physical_value.h"
#include "ui/graph/graph_geometry.h"
#include "ui/graph/shown_curves.h"
#include "ui/graph/time_axis.h"

namespace fbg::ui {
namespace {

constexpr int kValueDecimals = 3;
constexpr double kNoStep = 0.0;  // a read-out time shows every decimal

// Bounds are inclusive: from the plot's left to its right, and from the top margin down to the X
// axis line itself.
bool OnPlot(const GraphLayout& l, QPoint p) {
  return p.x() >= l.plot.left && p.x() <= l.plot.Right() && p.y() >= kGraphMargin &&
         p.y() <= AxisY(l.h);
}

// Keeps the row it read as well as the index, so the time line can be taken from the same row and
// index as the value.
struct Nearest {
  RowAtPass row;
  int32_t index = -1;
  float value = 0.0f;
  int channel = -1;
  int sensor = -1;
  int distance = 0;
};

// The curve whose drawn point in the pixel's column lies nearest to it
// vertically. Wavelength curves of many sensors skip values outside the
// range, so those are not candidates.
std::optional<Nearest> NearestCurve(const Tables& t, const GraphLayout& l, const DisplayOptions& o,
                                    QPoint p, double sample) {
  std::optional<Nearest> best;
  for (const ViewCurve& v : ViewCurves(t, o)) {
    const RowAtPass r = RowAtPass::Read(t, SensorIndex(v.channel, v.sensor));
    // A negative index means the sample is not held in this row, so the curve is not a candidate.
    const int32_t i = r.IndexOf(l, sample);
    if (i < 0) continue;
    float value = r.row.At(i);
    // Converted in place to the quantity the layout drew. Without this, the computed Y would not
    // match the drawn point.
    l.quantity.Convert(t, v.channel, v.sensor, &value, 1);
    if (std::isnan(value)) continue;
    const bool skipped =
        !l.quantity.Spectrum() && !l.single && !(l.yMin <= value && value <= l.yMax);
    if (skipped) continue;
    const int y = ValueToY(value, l.yMin, l.yMax, l.h);
    const int distance = std::abs(y - p.y());
    // The comparison is strict, so on a tie the curve listed first wins.
    if (!best || distance < best->distance)
      best = Nearest{r, i, value, v.channel, v.sensor, distance};
  }
  return best;
}

}  // namespace

Readout ReadoutAt(const Tables& t, const GraphLayout& l, const DisplayOptions& o, QPoint p) {
  Readout out;
  if (!l.drawn || !OnPlot(l, p)) return out;
  out.shown = true;
  const double sample = SampleAtX(l, p.x());
  const std::optional<Nearest> near = NearestCurve(t, l, o, p, sample);

  // The sample number as the axis counts it.
  const auto shownSample = static_cast<int64_t>(std::floor(sample + 0.5));
  QStringList lines;
  lines << QCoreApplication::translate("fbg::ui::GraphReadout", "样本 %1").arg(shownSample);

  // Its time: from the nearest curve's row, else from the axis's reference row.
  if (!l.quantity.Spectrum()) {
    // With no nearest curve, the index is looked up in the reference row. If it is negative, no
    // time is known and no time line is added.
    const RowAtPass ref = near ? near->row : TimeReferenceRow(t, o);
    const int32_t i = near ? near->index : ref.IndexOf(l, sample);
    std::optional<int64_t> ns;
    if (i >= 0) ns = ref.TimeAt(i);
    const std::optional<int64_t> newest = NewestDrawnTime(t, o);
    // Both times are needed, because the seconds-before text counts back from the newest drawn
    // time.
    if (ns.has_value() && newest.has_value()) {
      lines << TimeText(XAxisKind::kClockTime, *ns, *newest, kNoStep) + QStringLiteral("  (") +
                   TimeText(XAxisKind::kSecondsBefore, *ns, *newest, kNoStep) + QLatin1Char(')');
    }
  }

  if (near) {
    out.curve = true;
    out.channel = near->channel;
    out.sensor = near->sensor;
    if (l.quantity.Spectrum()) {
      lines << QStringLiteral("CH:%1  ").arg(near->channel + 1) +
                   QCoreApplication::translate("fbg::ui::GraphReadout", "强度 %1")
                       .arg(near->value, 0, 'f', 0);
    } else {
      QString value = QString::number(near->value, 'f', kValueDecimals);
      const QString unit = l.quantity.Unit();
      if (!unit.isEmpty()) value += QLatin1Char(' ') + unit;
      lines << QStringLiteral("CH:%1 S:%2  ").arg(near->channel + 1).arg(near->sensor + 1) + value;
    }
  }
  out.text = lines.join(QLatin1Char('\n'));
  return out;
}

}  // namespace fbg::ui
