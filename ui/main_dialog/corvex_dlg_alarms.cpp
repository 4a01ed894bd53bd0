// Limit alarms in the window: the evaluator added to the link, "报警设置..."
// and "报警记录..." beside "传感配置...", the count of raised levels
// in the status row, the list's colours.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "monitor/jump_monitor.h"
#include "ui/list/readings_list.h"
#include "ui/main_dialog/alarm_limits_dialog.h"
#include "ui/main_dialog/alarm_record_dialog.h"
#include "ui/main_dialog/core_texts.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/find_control.h"
#include "ui/main_dialog/window_alarms.h"
#include "ui/main_dialog/window_sampling.h"

namespace fbg::ui {

namespace {
constexpr const char* kAlarmLimitsCaption = QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "报警设置...");
constexpr const char* kAlarmRecordCaption = QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "报警记录...");
constexpr const char* kAlarmCountText = QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "报警: %1");
}  // namespace

void CCorvexDlg::AlarmsDeleter::operator()(WindowAlarms* alarms) const { delete alarms; }

void CCorvexDlg::CreateAlarms() {
  // The events go to the publisher too, while the publishing runs; the
  // dispatcher is stopped before the pipeline goes (OnDestroy).
  alarms_.reset(new WindowAlarms(tables_, {}, &sampling_->Alarms()));
  // The link's worker is joined before the alarms go (OnDestroy, and the
  // declaration order).
  link_->AddFrameObserver(alarms_->Evaluator());
  // Jumps are alarm events too (level JUMP): on PREFIX/alarms while
  // publishing; the log and the record leave them to the change log.
  jumpMonitor_->SendJumpsTo(&alarms_->Evaluator());
  list_->SetSensorSeverity([this](int slot) { return alarms_->Severity(slot); });

  alarmLimits_ = new QPushButton(tr(kAlarmLimitsCaption), this);
  alarmLimits_->setObjectName(QStringLiteral("alarmLimits"));
  alarmLimits_->setAutoDefault(false);
  alarmRecord_ = new QPushButton(tr(kAlarmRecordCaption), this);
  alarmRecord_->setObjectName(QStringLiteral("alarmRecord"));
  alarmRecord_->setAutoDefault(false);
  // Beside the sensor parameters, in the row that has room for them: the
  // monitoring row is full once the publishing state shows.
  if (QBoxLayout* row = LayoutHolding(sensorConfig_->parentWidget()->layout(), sensorConfig_)) {
    const int at = row->indexOf(sensorConfig_) + 1;
    row->insertWidget(at, alarmLimits_);
    row->insertWidget(at + 1, alarmRecord_);
  }
  alarmCount_ = new QLabel(this);
  alarmCount_->setObjectName(QStringLiteral("alarmCount"));
  alarmCount_->setStyleSheet(QStringLiteral("QLabel { color: #C62828; font-weight: bold; }"));
  // Measured in its own bold font, so polished first; wide enough for the most
  // raised levels there can be (960 sensors, four levels each).
  alarmCount_->ensurePolished();
  AddStateField(alarmCount_, tr(kAlarmCountText).arg(4 * 960));
  alarmCount_->hide();
  connect(alarmLimits_, &QPushButton::clicked, this, &CCorvexDlg::OnAlarmLimits);
  connect(alarmRecord_, &QPushButton::clicked, this, &CCorvexDlg::OnAlarmRecord);
}

void CCorvexDlg::LoadAlarmLimits() {
  const std::vector<std::string> problems = alarms_->LoadLimits(configPath_);
  if (!problems.empty()) statusText_->setText(ShownText(problems.front()));
}

void CCorvexDlg::ShowAlarmState() {
  if (!alarms_) return;
  const uint64_t changes = alarms_->Changes();
  if (changes == alarmChangesShown_) return;
  alarmChangesShown_ = changes;
  const int raised = alarms_->Raised();
  if (raised > alarmRaisedShown_) QApplication::beep();
  alarmRaisedShown_ = raised;
  alarmCount_->setText(tr(kAlarmCountText).arg(raised));
  alarmCount_->setVisible(raised > 0);
  list_->AlarmLevelsChanged();
}

void CCorvexDlg::OnAlarmLimits() {
  AlarmLimitsDialog dialog(alarms_->Limits(), configPath_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  alarms_->SetLimits(dialog.Limits());  // at once, at the next frame
}

void CCorvexDlg::OnAlarmRecord() {
  // Window-modal without a nested event loop: the refresh goes on under it.
  auto* dialog = new AlarmRecordDialog(*alarms_, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void CCorvexDlg::StopAlarms() {
  // Only after the receive worker has been joined: every event is queued.
  if (alarms_) alarms_->Stop();
}

}  // namespace fbg::ui
