/*
 * Builds the one-line banner of a recording from BannerFacts: the file part, the time span when
 * there are rows, the row count, then the optional skipped, approximate and cancelled notes,
 * joined by kSeparator. Every text is looked up in the catalogue under kContext.
 */
#include "ui/recording_view/banner_text.h"

#include <QCoreApplication>
#include <ctime>

namespace fbg::ui {
namespace {

constexpr const char* kContext = "fbg::ui::RecordingView";
constexpr int64_t kNsPerSecond = 1'000'000'000;
// Between the banner's parts.
constexpr const char* kSeparator = "  |  ";

// The context passed to each QT_TRANSLATE_NOOP below must equal kContext, or the lookup misses and
// the literal is shown.
QString Tr(const char* text) { return QCoreApplication::translate(kContext, text); }

std::tm LocalTm(int64_t epochNs) {
  // Nanoseconds below a whole second are dropped; the banner shows whole seconds.
  const std::time_t seconds = static_cast<std::time_t>(epochNs / kNsPerSecond);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return tm;
}

QString TimeOfDay(const std::tm& tm) {
  return QString::asprintf("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

QString Day(const std::tm& tm) {
  return QString::asprintf("%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

}  // namespace

QString LocalTimeText(int64_t epochNs) {
  const std::tm tm = LocalTm(epochNs);
  return Day(tm) + QLatin1Char(' ') + TimeOfDay(tm);
}

QString BannerText(const BannerFacts& f) {
  QStringList parts;
  // The file count is added only for runs of more than one file.
  QString file = Tr(QT_TRANSLATE_NOOP("fbg::ui::RecordingView", "记录: %1")).arg(f.firstFile);
  if (f.files > 1) {
    file += Tr(QT_TRANSLATE_NOOP("fbg::ui::RecordingView", " (共 %1 个文件)")).arg(f.files);
  }
  parts << file;
  // With no rows there are no times, so the span is left out.
  if (f.rows > 0) {
    const std::tm first = LocalTm(f.firstNs);
    const std::tm last = LocalTm(f.lastNs);
    // On one local day the end shows only its clock time, as in "08:00:00 至 09:30:00" after the
    // full start.
    const bool sameDay = first.tm_year == last.tm_year && first.tm_yday == last.tm_yday;
    parts << Tr(QT_TRANSLATE_NOOP("fbg::ui::RecordingView", "%1 至 %2"))
                 .arg(LocalTimeText(f.firstNs),
                      sameDay ? TimeOfDay(last) : LocalTimeText(f.lastNs));
  }
  // The row count is always shown, 0 included.
  parts << Tr(QT_TRANSLATE_NOOP("fbg::ui::RecordingView", "%1 行")).arg(f.rows);
  if (f.skipped > 0) {
    parts << Tr(QT_TRANSLATE_NOOP("fbg::ui::RecordingView", "已跳过 %1 行")).arg(f.skipped);
  }
  if (f.approximate) parts << Tr(QT_TRANSLATE_NOOP("fbg::ui::RecordingView", "时间为近似值"));
  if (f.cancelled) parts << Tr(QT_TRANSLATE_NOOP("fbg::ui::RecordingView", "读取已取消"));
  return parts.join(QLatin1String(kSeparator));
}

}  // namespace fbg::ui
