/*
 * Builds the alarm record dialog's two read-only lists and keeps them filled from WindowAlarms.
 * The constructor lays out the lists and buttons, starts a one-second timer and calls Reload once,
 * so the dialog opens already filled. Each Reload rewrites every row of both lists and colours
 * them by severity through Put. It enables "确认" only while the history has unacknowledged entries.
 * Acknowledging reloads at once rather than waiting for the next tick.
 */
#include "ui/main_dialog/alarm_record_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "monitor/alarm_log.h"
#include "ui/list/cell_alarm.h"
#include "ui/main_dialog/window_alarms.h"

namespace fbg::ui {
namespace {

constexpr int kReloadPeriodMs = 1000;

// FormatAlarmLocalTime returns the end of what it wrote, so the length is end minus start and no
// terminating zero is needed.
QString TimeText(int64_t ns) {
  char buf[40];
  return QString::fromLatin1(buf, static_cast<int>(FormatAlarmLocalTime(ns, buf) - buf));
}

// Same end-pointer length rule as TimeText, for a value or a limit.
QString NumberText(float v) {
  char buf[32];
  return QString::fromLatin1(buf, static_cast<int>(FormatAlarmNumber(v, buf) - buf));
}

QTableWidget* MakeList(QWidget* parent, const QStringList& titles, const char* name) {
  auto* list = new QTableWidget(0, static_cast<int>(titles.size()), parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setHorizontalHeaderLabels(titles);
  list->verticalHeader()->hide();
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  return list;
}

// Severity 0 keeps the list's own colours. For 1 or 2, a style option is filled by
// ApplyAlarmColours only so its brush and text colour can be read back.
void Put(QTableWidget* list, int row, int column, const QString& text, int severity) {
  auto* item = new QTableWidgetItem(text);
  if (severity > 0) {
    QStyleOptionViewItem colours;
    ApplyAlarmColours(colours, severity);
    item->setBackground(colours.backgroundBrush);
    item->setForeground(colours.palette.color(QPalette::Active, QPalette::Text));
  }
  list->setItem(row, column, item);
}

}  // namespace

AlarmRecordDialog::AlarmRecordDialog(WindowAlarms& alarms, QWidget* parent)
    : QDialog(parent), alarms_(alarms) {
  setWindowTitle(tr("报警记录"));
  active_ = MakeList(this, {tr("通道"), tr("传感器"), tr("级别"), tr("开始时间")}, "alarmActive");
  events_ = MakeList(this,
                     {tr("时间"), tr("通道"), tr("传感器"), tr("级别"), tr("状态"), tr("值"),
                      tr("限值"), tr("已确认")},
                     "alarmEvents");
  acknowledge_ = new QPushButton(tr("确认"), this);
  acknowledge_->setObjectName(QStringLiteral("alarmAcknowledge"));
  // Push buttons in a dialog default to auto-default; turning it off keeps Enter from
  // acknowledging every event by accident.
  acknowledge_->setAutoDefault(false);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->addButton(acknowledge_, QDialogButtonBox::ActionRole);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("当前报警:"), this));
  layout->addWidget(active_, 1);
  layout->addWidget(new QLabel(tr("本次运行的报警事件:"), this));
  layout->addWidget(events_, 2);
  layout->addWidget(buttons);
  resize(760, 560);

  connect(acknowledge_, &QPushButton::clicked, this, [this] {
    alarms_.History().Acknowledge();
    Reload();
  });
  // The Close button has the reject role, so it arrives as rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  reload_.setInterval(kReloadPeriodMs);
  connect(&reload_, &QTimer::timeout, this, &AlarmRecordDialog::Reload);
  reload_.start();
  Reload();
}

void AlarmRecordDialog::Reload() {
  const auto active = alarms_.Active();
  active_->setRowCount(static_cast<int>(active.size()));
  for (int r = 0; r < static_cast<int>(active.size()); ++r) {
    const ActiveAlarm& a = active[static_cast<size_t>(r)];
    // An active row is always coloured: 2 when IsAlarmLevel accepts its level, else 1.
    const int severity = IsAlarmLevel(a.level) ? 2 : 1;
    Put(active_, r, 0, QString::number(a.channel + 1), severity);
    Put(active_, r, 1, QString::number(a.sensor + 1), severity);
    Put(active_, r, 2, QString::fromLatin1(AlarmLevelName(a.level).data()), severity);
    Put(active_, r, 3, TimeText(a.sinceNs), severity);
  }
  const auto entries = alarms_.History().Entries();
  events_->setRowCount(static_cast<int>(entries.size()));
  for (int r = 0; r < static_cast<int>(entries.size()); ++r) {
    // Newest first.
    const AlarmHistory::Entry& entry = entries[entries.size() - 1 - static_cast<size_t>(r)];
    const AlarmEvent& e = entry.event;
    // An event loses its colour once acknowledged, or when its state is anything but Raised.
    const int severity =
        entry.acknowledged || e.state != AlarmState::Raised ? 0 : (IsAlarmLevel(e.level) ? 2 : 1);
    Put(events_, r, 0, TimeText(e.timeNs), severity);
    Put(events_, r, 1, QString::number(e.channel + 1), severity);
    Put(events_, r, 2, QString::number(e.sensor + 1), severity);
    Put(events_, r, 3, QString::fromLatin1(AlarmLevelName(e.level).data()), severity);
    Put(events_, r, 4, QString::fromLatin1(AlarmStateName(e.state).data()), severity);
    Put(events_, r, 5, NumberText(e.value), severity);
    Put(events_, r, 6, NumberText(e.limit), severity);
    Put(events_, r, 7, entry.acknowledged ? tr("是") : QString(), severity);
  }
  acknowledge_->setEnabled(alarms_.History().Unacknowledged() > 0);
}

}  // namespace fbg::ui
