// Recording controls and the column-wise export.

#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>

#include "recording/record_time.h"
#include "recording/wavelength_export.h"
#include "ui/main_dialog/core_texts.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/edit_number.h"
#include "ui/main_dialog/find_control.h"
#include "ui/main_dialog/record_path.h"
#include "ui/main_dialog/window_sampling.h"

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

void CCorvexDlg::SamplingDeleter::operator()(WindowSampling* sampling) const { delete sampling; }

void CCorvexDlg::CreateSampling() {
  const SamplingGate gate{link_->State().ReceiveRunning, watchdog_.DataStale,
                          &link_->State().FramesAtOpen, &link_->State().DeviceLost};
  sampling_.reset(new WindowSampling(tables_, gate, *this));
  // The link's worker is joined before the pipeline goes (OnDestroy).
  link_->AddFrameObserver(sampling_->Frames());
}

void CCorvexDlg::EnableSamplingControls() {
  const bool free = !sampling_->SamplerInUse();
  everyFrame_->setEnabled(free);
  saveFrequency_->setEnabled(free && !everyFrame_->isChecked());
}

void CCorvexDlg::CreateRecorder() {
  // "逐帧记录" goes right after the rate field, wherever the layout puts it.
  everyFrame_ = new QCheckBox(tr(kEveryFrameCaption), this);
  everyFrame_->setObjectName(QStringLiteral("everyFrame"));
  QLayout* top = saveFrequency_->parentWidget()->layout();
  if (QBoxLayout* row = LayoutHolding(top, saveFrequency_)) {
    row->insertWidget(row->indexOf(saveFrequency_) + 1, everyFrame_);
  }
  connect(everyFrame_, &QCheckBox::clicked, this, [this](bool on) {
    saveFrequency_->setEnabled(!on);  // a row per frame: the rate is not used
  });
}

void CCorvexDlg::OnSaveData() {
  if (!saveData_->isChecked()) {
    sampling_->StopRecording();
    EnableSamplingControls();
    return;
  }
  // A folder gets a file of its own, which the field then shows: it is the
  // file this recording writes.
  const QByteArray typed = saveFolder_->text().toUtf8();
  RecordClock clock;
  const std::string file = RecordFileFor(
      std::string_view(typed.constData(), static_cast<size_t>(typed.size())), clock.Now());
  if (file != std::string_view(typed.constData(), static_cast<size_t>(typed.size()))) {
    saveFolder_->setText(QString::fromStdString(file));
  }
  const QByteArray path = QByteArray::fromStdString(file);
  const StartResult result = sampling_->StartRecording(
      std::string_view(path.constData(), static_cast<size_t>(path.size())),
      ReadEditNumber(saveFrequency_), everyFrame_->isChecked());
  EnableSamplingControls();  // the mode is fixed for a recording
  if (result.Started()) return;
  saveData_->setChecked(false);
  if (result.ShowsBox()) Prompts().ShowMessage(this, ShownText(result.reason));
}

void CCorvexDlg::OnChooseRecordFile() {
  const QString path = Prompts().AskSaveFileName(this, ProposedFileName());
  if (path.isEmpty()) return;
  sampling_->Recording().SetSavePath(path.toStdString());
  saveFolder_->setText(path);
}

void CCorvexDlg::OnExportColumns() {
  const QString path = Prompts().AskSaveFileName(this, ProposedFileName());
  if (path.isEmpty()) return;
  const ExportResult result = ExportWavelengthColumns(tables_, path.toStdString());
  if (!result.ok) statusText_->setText(QString::fromStdString(result.error));
}

void CCorvexDlg::OnFixedColumns(bool on) {
  sampling_->Recording().FixedColumns.store(on ? 1 : 0, std::memory_order_relaxed);
}

void CCorvexDlg::OnWriteImmediately(bool on) {
  sampling_->Recording().WriteImmediately.store(on ? 1 : 0, std::memory_order_relaxed);
}

void CCorvexDlg::StopRecordingAndWait() {
  if (!sampling_) return;
  sampling_->StopRecording();
  sampling_->WaitUntilRecordingWritten(kShutdownWriteWait);
}

}  // namespace fbg::ui
