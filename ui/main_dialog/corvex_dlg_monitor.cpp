// Jump monitoring, automatic configuration, zeroing, the sensor parameter
// dialog and the auto-open switch.

#include <QCheckBox>
#include <QLineEdit>

#include "monitor/auto_configure.h"
#include "monitor/jump_monitor.h"
#include "monitor/zeroing.h"
#include "settings/config_access.h"
#include "settings/config_keys.h"
#include "ui/float_edit/float_edit.h"
#include "ui/main_dialog/core_texts.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/edit_number.h"
#include "ui/main_dialog/window_alarms.h"
#include "ui/param_dialog/param_dialog.h"
#include "ui/view_state/number_text.h"

namespace fbg::ui {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
// Button 1041 before the first jump: there is no log to show yet.
constexpr const char* kNoChangeLogText =
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "监测日志尚未生成.");
}  // namespace

// Defined here, where JumpMonitor's definition is included, so the owning pointer can delete it.
void CCorvexDlg::JumpMonitorDeleter::operator()(JumpMonitor* monitor) const { delete monitor; }

void CCorvexDlg::CreateJumpMonitor() { jumpMonitor_.reset(new JumpMonitor(tables_, *this)); }

// Null until CreateJumpMonitor has run.
PeakObserver* CCorvexDlg::JumpObserver() { return jumpMonitor_.get(); }

void CCorvexDlg::CloseChangeLog() {
  // Only after the receive worker, the log's writer, has been joined.
  if (jumpMonitor_ && !jumpMonitor_->Close()) {
    statusText_->setText(ShownText(kChangeLogFailedText));
  }
}

void CCorvexDlg::OnJumpMonitor() {
  // Stored as 1 or 0 for readers on other threads; relaxed order, since it is a lone flag.
  tables_.modes.JumpMonitorOn.store(jumpMonitorBox_->isChecked() ? 1 : 0, kRelaxed);
  // Only switching on reaches the alarms; switching off tells them nothing.
  if (jumpMonitorBox_->isChecked()) alarms_->JumpsOn();  // its jumps are alarm events too
}

void CCorvexDlg::OnJumpThresholdEdited() {
  tables_.modes.JumpThreshold.store(TruncToInt(ReadEditNumber(jumpThreshold_)), kRelaxed);
}

void CCorvexDlg::OnShowChangeLog() {
  // Dereferences the monitor unchecked, so CreateJumpMonitor must have run first.
  const std::string path = jumpMonitor_->ChangeLogPath();
  if (path.empty()) {
    statusText_->setText(tr(kNoChangeLogText));
    return;
  }
  Prompts().OpenInViewer(QString::fromStdString(path));
}

// Note the argument order: initial value, then coefficient here, while ZeroSensors takes the
// coefficient first.
void CCorvexDlg::OnAutoConfigure() {
  AutoConfigureSensors(tables_, ReadEditNumber(autoHalfWidth_), ReadEditNumber(autoInitialValue_),
                       ReadEditNumber(autoCoefficient_), *this);
}

void CCorvexDlg::OnZeroSensors() {
  ZeroSensors(tables_, configPath_, ReadEditNumber(autoCoefficient_),
              ReadEditNumber(autoInitialValue_), *this);
}

void CCorvexDlg::OnSensorConfig() {
  CKxParaConfig dialog(tables_, configPath_, this);
  // exec runs a nested event loop, so this slot returns only when the dialog closes.
  dialog.exec();
}

void CCorvexDlg::OnAutoStart() {
  const long state = autoStart_->isChecked() ? 1 : 0;
  // On a failed write the box stays checked; only the status line says the setting was not saved.
  if (!WriteConfigInt(configPath_, config::kAutoStart, state)) {
    statusText_->setText(ShownText(kConfigNotSavedText));
  }
}

}  // namespace fbg::ui
