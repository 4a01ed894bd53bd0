/*
 * Writes the graph's data as CSV text and commits it through QSaveFile. For live tables, each
 * shown curve is read once as a RowAtPass; the sample range is the union of the curves' ranges
 * (cut to the view when zoomed); and each line maps its sample number to every curve's index by
 * the same GraphLayout rules the graph uses. For recordings, rows are loaded in windows, and each
 * window's text is written before the next is read.
 */
#include "ui/graph/view_csv.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/physical_value.h"
#include "core/trend_history.h"
#include "review/row_window.h"
#include "ui/graph/graph_layout.h"
#include "ui/graph/graph_recording.h"
#include "ui/graph/recording_source.h"
#include "ui/graph/time_axis.h"

namespace fbg::ui {
namespace {
// Enough digits to give back the float drawn.
constexpr int kValueDigits = 9;
constexpr int64_t kNsPerMs = 1000000;
}  // namespace

bool WriteViewCsv(const QString& path, const Tables& tables, const DisplayOptions& options,
                  QString* error) {
  const std::vector<ViewCurve> curves = ViewCurves(tables, options);
  const CurveQuantity quantity = CurveQuantity::Of(tables, options);
  const bool spectrum = quantity.Spectrum();
  // The samples as the graph numbers them: by frame in a zoomed view of
  // wavelengths, by index otherwise.
  GraphLayout layout;
  layout.quantity = quantity;
  layout.absoluteX = options.View.zoomed && !spectrum;
  std::vector<RowAtPass> rows;
  int64_t lo = std::numeric_limits<int64_t>::max();
  int64_t hi = std::numeric_limits<int64_t>::min();  // one past the last
  QByteArray text = "time,sample";
  for (const ViewCurve& v : curves) {
    const RowAtPass r = RowAtPass::Read(tables, SensorIndex(v.channel, v.sensor));
    // A spectrum row publishes its count, a wavelength row its newest index.
    const int32_t count =
        std::clamp<int32_t>(spectrum ? r.row.last : r.row.last + 1, 0, kTrendRowCapacity);
    const int64_t first = layout.absoluteX ? r.start : 0;
    if (count > 0) {
      lo = std::min(lo, first);
      // hi is exclusive: curves at 1000..1099 and 1050..1079 give lo 1000 and hi 1100; with no
      // samples at all lo stays above hi, and only the header is written.
      hi = std::max(hi, first + count);
    }
    rows.push_back(r);
    text += QStringLiteral(",CH%1-S%2").arg(v.channel + 1).arg(v.sensor + 1).toLatin1();
  }
  text += '\n';
  if (options.View.zoomed) {
    // Only the stretch the view shows (all values of its samples).
    lo = std::max(lo, static_cast<int64_t>(std::ceil(options.View.xFirst)));
    hi = std::min(hi, static_cast<int64_t>(std::floor(options.View.xLast)) + 1);
  }
  // Times as the time axis takes them: from the longest curve.
  const RowAtPass ref = spectrum ? RowAtPass{} : TimeReferenceRow(tables, options);
  for (int64_t s = lo; s < hi; ++s) {
    const double sample = static_cast<double>(s);
    const int32_t at = ref.IndexOf(layout, sample);
    const std::optional<int64_t> ns = at < 0 ? std::nullopt : ref.TimeAt(at);
    if (ns) {
      text += QDateTime::fromMSecsSinceEpoch(*ns / kNsPerMs).toString(Qt::ISODateWithMs).toLatin1();
    }
    text += ',';
    text += QByteArray::number(static_cast<qlonglong>(s));
    for (size_t k = 0; k < curves.size(); ++k) {
      text += ',';
      const int32_t i = rows[k].IndexOf(layout, sample);
      // A curve without that sample leaves its field empty; Convert then turns the value in place
      // into the shown quantity.
      if (i < 0) continue;
      float v = rows[k].row.At(i);
      quantity.Convert(tables, curves[k].channel, curves[k].sensor, &v, 1);
      // QByteArray::number never uses the desktop's decimal comma.
      text += QByteArray::number(static_cast<double>(v), 'g', kValueDigits);
    }
    text += '\n';
  }
  QSaveFile file(path);
  // QSaveFile replaces the file at path only on commit, so a failed write leaves any file there as
  // it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    if (error != nullptr) *error = file.errorString();
    return false;
  }
  return true;
}

bool WriteRecordingViewCsv(const QString& path, const RecordingRows& rows,
                           const DisplayOptions& options, QString* error) {
  std::vector<ShownCurve> curves;
  RecordingCurves(rows, options, curves);
  // Hidden curves are dropped, so the header and the value columns list the same curves.
  curves.erase(
      std::remove_if(curves.begin(), curves.end(), [](const ShownCurve& c) { return c.hidden; }),
      curves.end());
  const CurveQuantity quantity = RecordingQuantity(options);
  QSaveFile file(path);
  // Cancelling keeps the target file from being replaced; returning false lets each failure end
  // the function in one statement.
  auto failed = [&](const QString& reason) {
    if (error != nullptr) *error = reason;
    file.cancelWriting();
    return false;
  };
  if (!file.open(QIODevice::WriteOnly)) return failed(file.errorString());
  QByteArray text = "time,sample";
  for (const ShownCurve& c : curves)
    text += QStringLiteral(",CH%1-S%2").arg(c.channel + 1).arg(c.sensor + 1).toLatin1();
  text += '\n';
  // The view is clamped to the recording: xFirst -3.5 and xLast 99.2 over 50 rows give rows 0..49.
  const int64_t lo = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(options.View.xFirst)));
  const int64_t hi =
      std::min(rows.Rows(), static_cast<int64_t>(std::floor(options.View.xLast)) + 1);
  review::RowWindow window(rows.Recording());
  for (int64_t from = lo; from < hi; from += review::kMaxWindowRows) {
    // Windows of at most kMaxWindowRows rows; the last one ends at hi.
    const Status loaded = window.Load(from, std::min(hi, from + review::kMaxWindowRows));
    if (!loaded) return failed(QString::fromStdString(loaded.Reason()));
    for (int64_t r = window.From(); r < window.To(); ++r) {
      text += QDateTime::fromMSecsSinceEpoch(window.TimeOf(r) / kNsPerMs)
                  .toString(Qt::ISODateWithMs)
                  .toLatin1();
      text += ',';
      text += QByteArray::number(static_cast<qlonglong>(r));
      for (const ShownCurve& c : curves) {
        text += ',';
        const float v = window.Value(r, CurveSeries(c.slot, quantity));
        // A NaN value leaves its field empty.
        if (!std::isnan(v)) text += QByteArray::number(static_cast<double>(v), 'g', kValueDigits);
      }
      text += '\n';
    }
    // Each window's text is written and cleared, so memory holds one window's lines; the header
    // goes out with the first window.
    if (file.write(text) != text.size()) return failed(file.errorString());
    text.clear();
  }
  // What is left (only the header when the range is empty) is written, then committed.
  if (file.write(text) != text.size() || !file.commit()) return failed(file.errorString());
  return true;
}

}  // namespace fbg::ui
