// Closing: the close box saves the options; Escape asks whether to save and
// close, close without saving, or stay. Either way the workers are stopped
// and joined before the files they write are closed. A
// close with no one there (a signal, the display gone) goes the close box's
// way without asking or showing anything.

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStringList>
#include <cstdio>

#include "settings/dialog_settings.h"
#include "ui/float_edit/float_edit.h"
#include "ui/graph/graph_range.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/edit_number.h"
#include "ui/main_dialog/window_sampling.h"
#include "ui/recording_view/recording_view.h"
#include "ui/view_state/number_text.h"

namespace fbg::ui {

namespace {
constexpr const char* kSettingsNotSavedText =
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "配置文件无法写入, 本次的设置没有保存.");
constexpr const char* kValuesNotSavedText =
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "含有换行的设置没有保存: ");
constexpr const char* kCloseWhileRecordingText =
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "正在保存数据. 关闭窗口将停止记录, 确定关闭吗?");
constexpr const char* kEscapeQuestion =
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "关闭窗口吗? 关闭时可以保存本次的设置.");
}  // namespace

void CCorvexDlg::closeEvent(QCloseEvent* event) {
  if (!ConfirmCloseWhileRecording()) {
    event->ignore();
    return;
  }
  if (!destroyed_) SaveSettingsAtClose();
  QDialog::closeEvent(event);
}

void CCorvexDlg::reject() {
  // Escape, or the close box after closeEvent: one question per close.
  if (!ConfirmCloseWhileRecording()) return;
  QDialog::reject();
}

void CCorvexDlg::OnEscape() {
  if (destroyed_) return;
  // While recording the one question also says that the recording stops.
  QString question = tr(kEscapeQuestion);
  if (saveData_->isChecked()) question = tr(kCloseWhileRecordingText) + "\n" + question;
  const CloseChoice choice = Prompts().AskHowToClose(this, question);
  if (choice == CloseChoice::Cancel) return;
  closeConfirmed_ = true;
  if (choice == CloseChoice::SaveAndClose) {
    close();  // closeEvent saves, as the close box does
  } else {
    QDialog::reject();
  }
}

bool CCorvexDlg::ConfirmCloseWhileRecording() {
  if (closeConfirmed_ || destroyed_ || !saveData_->isChecked()) return true;
  if (!Prompts().AskYesNo(this, tr(kCloseWhileRecordingText))) return false;
  // Asked once: the close that follows (closeEvent, then reject) goes through.
  closeConfirmed_ = true;
  return true;
}

void CCorvexDlg::done(int result) {
  OnDestroy();
  QDialog::done(result);
}

void CCorvexDlg::SaveSettingsAtClose() {
  DialogSettings s;
  s.comPortIndex = link_->ComPortIndex();
  s.baudIndex = baudRate_->currentIndex();
  s.protocolIndex = protocol_->currentIndex();
  s.rateIndex = refreshSpeed_->currentIndex();
  s.modbusIp = modbusAddress_->currentText().toStdString();
  options_.RangeBoundary = ReadEditNumber(rangeBoundary_);
  const SavedRange range = RangeToSave(options_);
  s.graphYMin = range.MinWL;
  s.graphYMax = range.MaxWL;
  s.rangeAdjust = range.RangeAdjust;
  s.drawPhysicalValue = drawPhysical_->isChecked() ? 1 : 0;
  s.singleSensor = singleSensor_->isChecked() ? 1 : 0;
  s.autoRange = autoRange_->isChecked() ? 1 : 0;
  s.modbusTcp = modbusEnable_->isChecked() ? 1 : 0;
  s.importantFirst = modbusImportantFirst_->isChecked() ? 1 : 0;
  s.modbusTcpPort = TruncToInt(ReadEditNumber(modbusPort_));
  // The link as it stands, for the automatic opening at the next start.
  s.linkKind = udpRadio_->isChecked() ? kLinkUdp : kLinkSerial;
  s.portName = serialPort_->currentText().toStdString();
  s.udpPort = TruncToInt(ReadEditNumber(receivePort_));
  s.windowX = pos().x();
  s.windowY = pos().y();
  s.windowWidth = width();
  s.windowHeight = height();
  s.xAxis = static_cast<int>(options_.XAxis);
  s.graphShare = graphShareToSave_ ? GraphShare() : 0;
  const DialogSettingsSaved saved = SaveDialogSettings(configPath_, s);
  // The window is about to go: say so now, or the loss goes unnoticed.
  if (!saved.fileWritten) {
    Tell(tr(kSettingsNotSavedText));
  } else if (!saved.refusedKeys.empty()) {
    QStringList keys;
    for (std::string_view key : saved.refusedKeys) {
      keys << QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
    }
    Tell(tr(kValuesNotSavedText) + keys.join(", "));
  }
}

void CCorvexDlg::Tell(const QString& text) {
  if (unattendedReason_ == nullptr) {
    Prompts().ShowMessage(this, text);
    return;
  }
  std::fprintf(stderr, "fbg-station: %s: %s\n", unattendedReason_, text.toLocal8Bit().constData());
}

void CCorvexDlg::CloseUnattended(const char* reason) {
  if (destroyed_) return;
  unattendedReason_ = reason;
  closeConfirmed_ = true;
  SaveSettingsAtClose();
  // Stops the recording and waits until the writer has put every row the
  // banks hold into the file.
  OnDestroy();
  const QString recording = RecordingEndText();
  Tell(recording.isEmpty() ? QStringLiteral("the window closed")
                           : QStringLiteral("the window closed; ") + recording);
}

void CCorvexDlg::OnDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  refreshTimer_.stop();
  clockTimer_.stop();
  // A recording shown: its reading thread ends and is joined.
  if (recordingView_) recordingView_->Close();
  // The receive worker writes the change log and the tables: joined first.
  if (link_) link_->OnDestroy();
  // Every alarm event is queued now: the dispatcher hands the last ones to
  // the log and, while it still runs, the publisher, then ends.
  StopAlarms();
  StopRecordingAndWait();
  // The publisher delivers what it can for a few seconds, keeps the rest in
  // its spool. The recording's figures stay readable (RecordingEndText).
  if (sampling_) sampling_->FinishPublishing();
  CloseChangeLog();
}

}  // namespace fbg::ui
