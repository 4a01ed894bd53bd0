// Recording controls and the column-wise export.

#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>

#include "recording/record_time.h"
#include "recording/recorder.h"
#include "recording/wavelength_export.h"
#include "ui/main_dialog/core_texts.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/edit_number.h"
#include "ui/main_dialog/find_control.h"

namespace fbg::ui {

namespace {

// Closing the window waits this long for the writer to put what the banks
// hold into the file (a full bank takes a few seconds on a slow disk).
constexpr std::chrono::milliseconds kShutdownWriteWait{std::chrono::minutes(5)};

constexpr const char* kEveryFrameCaption = QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "逐帧记录");

QString ProposedFileName() {
  RecordClock clock;
  return QString::fromStdString(TimeStampedStem(clock.Now()));
}

}  // namespace

void CCorvexDlg::RecorderDeleter::operator()(Recorder* recorder) const { delete recorder; }

void CCorvexDlg::CreateRecorder() {
  const SamplingGate gate{link_->State().ReceiveRunning, watchdog_.DataStale,
                          &link_->State().FramesAtOpen, &link_->State().DeviceLost};
  recorder_.reset(new Recorder(tables_, gate, *this));
  // The link's worker is joined before the recorder goes (OnDestroy).
  link_->SetFrameObserver(recorder_.get());

  // "逐帧记录" goes right after the rate field, wherever the layout puts it.
  everyFrame_ = new QCheckBox(tr(kEveryFrameCaption), this);
  everyFrame_->setObjectName(QStringLiteral("everyFrame"));
  QLayout* top = saveFrequency_->parentWidget()->layout();
  if (QBoxLayout* row = LayoutHolding(top, saveFrequency_)) {
    row->insertWidget(row->indexOf(saveFrequency_) + 1, everyFrame_);
  }
  connect(everyFrame_, &QCheckBox::clicked, this, [this](bool on) {
    recorder_->EveryFrame.store(on ? 1 : 0, std::memory_order_relaxed);
    saveFrequency_->setEnabled(!on);  // a row per frame: the rate is not used
  });
}

void CCorvexDlg::OnSaveData() {
  if (!saveData_->isChecked()) {
    recorder_->StopRecording();
    saveFrequency_->setEnabled(!everyFrame_->isChecked());
    everyFrame_->setEnabled(true);
    return;
  }
  const QByteArray path = saveFolder_->text().toUtf8();
  const StartResult result = recorder_->StartRecording(
      std::string_view(path.constData(), static_cast<size_t>(path.size())),
      ReadEditNumber(saveFrequency_));
  if (result.Started()) {
    saveFrequency_->setEnabled(false);
    everyFrame_->setEnabled(false);  // the mode is fixed for a recording
    return;
  }
  saveFrequency_->setEnabled(!everyFrame_->isChecked());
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
