// The recording's state in the status line: read from the recording's
// counters on each clock tick, never from the recording threads.

#include <QLabel>
#include <QLineEdit>
#include <filesystem>
#include <system_error>

#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/record_state_text.h"
#include "ui/main_dialog/window_sampling.h"

namespace fbg::ui {

void CCorvexDlg::ShowRecordingState() {
  if (!sampling_) return;
  const bool running = sampling_->RecordingActive();
  if (!running && !recordingShown_) return;
  if (running && !recordingShown_) {
    // The file this recording writes first, as it stood in 1004 at the start.
    recordingFile_ = saveFolder_->text().toStdString();
  }
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(recordingFile_, error);
  const QString text = RecordStateText(sampling_->RecordingFigures(),
                                       error ? 0 : static_cast<uint64_t>(size), running);
  spareLabel_->setText(text);
  spareLabel_->setToolTip(text);
  // After the end: one last update with the final figures, which then stay.
  recordingShown_ = running;
}

QString CCorvexDlg::RecordingEndText() const {
  if (!sampling_) return {};
  const RecordingSummary s = sampling_->RecordingFigures();
  if (s.filesOpened == 0) return {};
  return QStringLiteral("recording %1 with %2 rows taken, %3 written, %4 lost")
      .arg(sampling_->Recording().WorkersRunning() ? QStringLiteral("still being written")
                                                   : QStringLiteral("ended"))
      .arg(s.samplesTaken)
      .arg(s.rowsWritten)
      .arg(s.rowsLost);
}

}  // namespace fbg::ui
