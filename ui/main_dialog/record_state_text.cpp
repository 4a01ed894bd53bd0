#include "ui/main_dialog/record_state_text.h"

#include <QCoreApplication>
#include <array>

namespace fbg::ui {

namespace {
constexpr uint64_t kUnitStep = 1024;

// The label is sized for this much: days of recording at hundreds of
// megabytes, with samples missed.
constexpr uint64_t kTypicalRows = 9999999;
constexpr uint64_t kTypicalMissed = 99999;
constexpr uint64_t kTypicalBytes = static_cast<uint64_t>(999.9 * 1024 * 1024);

constexpr const char* kContext = "fbg::ui::RecordStateText";
constexpr const char* kRunningText =
    QT_TRANSLATE_NOOP("fbg::ui::RecordStateText", "记录中: %1 行, 漏记 %2");
constexpr const char* kEndedText =
    QT_TRANSLATE_NOOP("fbg::ui::RecordStateText", "记录结束: %1 行, 漏记 %2");
constexpr const char* kLostText = QT_TRANSLATE_NOOP("fbg::ui::RecordStateText", ", 写入失败 %1");
constexpr const char* kFilesText = QT_TRANSLATE_NOOP("fbg::ui::RecordStateText", ", %1 个文件");

QString Tr(const char* text) { return QCoreApplication::translate(kContext, text); }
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
  QString text = (running ? Tr(kRunningText) : Tr(kEndedText))
                     .arg(QString::number(s.rowsWritten), QString::number(missed));
  if (s.rowsLost > 0) text += Tr(kLostText).arg(QString::number(s.rowsLost));
  if (s.filesOpened > 1) {
    text += Tr(kFilesText).arg(QString::number(s.filesOpened));
  } else {
    text += QStringLiteral(", ") + ByteSizeText(bytes);
  }
  return text;
}

QString TypicalRecordStateText() {
  RecordingSummary typical;
  typical.rowsWritten = kTypicalRows;
  typical.samplesSkipped = kTypicalMissed;
  return RecordStateText(typical, kTypicalBytes, true);
}

}  // namespace fbg::ui
