#include "ui/main_dialog/record_state_text.h"

#include <array>

namespace fbg::ui {

namespace {
constexpr uint64_t kUnitStep = 1024;
}  // namespace

QString ByteSizeText(uint64_t bytes) {
  if (bytes < kUnitStep) return QString::number(bytes) + QStringLiteral(" B");
  static constexpr std::array<const char*, 3> kUnits = {" KB", " MB", " GB"};
  double value = static_cast<double>(bytes) / kUnitStep;
  size_t unit = 0;
  while (value >= kUnitStep && unit + 1 < kUnits.size()) {
    value /= kUnitStep;
    ++unit;
  }
  // QString::number ignores the desktop's locale: always "." as the point.
  return QString::number(value, 'f', 1) + QString::fromLatin1(kUnits[unit]);
}

QString RecordStateText(const RecordingSummary& s, uint64_t bytes, bool running) {
  // Samples the file lacks: skipped because the writer was a whole bank
  // behind, or periods that passed without a sample.
  const uint64_t missed = s.samplesSkipped + s.missedDeadlines;
  QString text = QString::fromUtf8(running ? "记录中: " : "记录结束: ");
  text +=
      QString::number(s.rowsWritten) + QString::fromUtf8(" 行, 漏记 ") + QString::number(missed);
  if (s.rowsLost > 0) text += QString::fromUtf8(", 写入失败 ") + QString::number(s.rowsLost);
  if (s.filesOpened > 1) {
    text += QString::fromUtf8(", ") + QString::number(s.filesOpened) + QString::fromUtf8(" 个文件");
  } else {
    text += QStringLiteral(", ") + ByteSizeText(bytes);
  }
  return text;
}

}  // namespace fbg::ui
