#pragma once
// "报警记录...": the levels raised now and this run's events, newest first,
// with "确认" that marks every event shown as seen. Acknowledging never
// clears a level that is still past its limit; it only stops it counting as
// new. The lists are read again every second while the dialog is open.
//
// Threads: window thread only.

#include <QDialog>
#include <QTimer>

class QTableWidget;
class QPushButton;

namespace fbg::ui {

class WindowAlarms;

class AlarmRecordDialog : public QDialog {
  Q_OBJECT

 public:
  AlarmRecordDialog(WindowAlarms& alarms, QWidget* parent = nullptr);

  QTableWidget* ActiveList() const { return active_; }
  QTableWidget* EventList() const { return events_; }
  QPushButton* AcknowledgeButton() const { return acknowledge_; }

  void Reload();

 private:
  WindowAlarms& alarms_;
  QTableWidget* active_ = nullptr;
  QTableWidget* events_ = nullptr;
  QPushButton* acknowledge_ = nullptr;
  QTimer reload_;
};

}  // namespace fbg::ui
