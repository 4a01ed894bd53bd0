// Recording controls and the column-wise export.

#include <QCheckBox>
#include <QLineEdit>

#include "recording/record_time.h"
#include "recording/recorder.h"
#include "recording/wavelength_export.h"
#include "ui/main_dialog/core_texts.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/edit_number.h"

namespace fbg::ui {

namespace {

// Closing the window waits this long for the writer to put what the banks
// hold into the file (a full bank takes a few seconds on a slow disk).
constexpr std::chrono::milliseconds kShutdownWriteWait{std::chrono::minutes(5)};

QString ProposedFileName() {
  RecordClock clock;
  return QString::fromStdString(TimeStampedStem(clock.Now()));
}

}  // namespace

void CCorvexDlg::RecorderDeleter::operator()(Recorder* recorder) const { delete recorder; }

void CCorvexDlg::CreateRecorder() {
  const SamplingGate gate{link_->State().ReceiveRunning, watchdog_.DataStale};
  recorder_.reset(new Recorder(tables_, gate, *this));
}

void CCorvexDlg::OnSaveData() {
  if (!saveData_->isChecked()) {
    recorder_->StopRecording();
    saveFrequency_->setEnabled(true);
    return;
  }
  const QByteArray path = saveFolder_->text().toUtf8();
  const StartResult result = recorder_->StartRecording(
      std::string_view(path.constData(), static_cast<size_t>(path.size())),
      ReadEditNumber(saveFrequency_));
  if (result.Started()) {
    saveFrequency_->setEnabled(false);
    return;
  }
  saveFrequency_->setEnabled(true);
  saveData_->setChecked(false);
  if (!result.messageBox.empty()) {
    Prompts().ShowMessage(this, ShownText(result.messageBox));
  }
}

void CCorvexDlg::OnChooseRecordFile() {
  const QString path = Prompts().AskSaveFileName(this, ProposedFileName());
  if (path.isEmpty()) return;
  recorder_->SetSavePath(path.toStdString());
  saveFolder_->setText(path);
}

void CCorvexDlg::OnExportColumns() {
  const QString path = Prompts().AskSaveFileName(this, ProposedFileName());
  if (path.isEmpty()) return;
  const ExportResult result = ExportWavelengthColumns(tables_, path.toStdString());
  if (!result.ok) statusText_->setText(QString::fromStdString(result.error));
}

void CCorvexDlg::OnFixedColumns(bool on) {
  recorder_->FixedColumns.store(on ? 1 : 0, std::memory_order_relaxed);
}

void CCorvexDlg::OnWriteImmediately(bool on) {
  recorder_->WriteImmediately.store(on ? 1 : 0, std::memory_order_relaxed);
}

void CCorvexDlg::StopRecordingAndWait() {
  if (!recorder_) return;
  recorder_->StopRecording();
  recorder_->WaitUntilStopped(kShutdownWriteWait);
}

}  // namespace fbg::ui
