#pragma once
// "报警设置...": the limits of one chosen channel's 30 sensors as a grid
// (LOLO, LO, HI, HIHI, hysteresis, delay in ms, and whether the wavelength is
// watched instead of the physical value). The editing rules of the sensor
// parameter dialog: every cell is checked as a number (an empty limit is no
// limit), a bad cell is marked and named and OK stays; OK writes every
// channel edited in one atomic write of config.ini; Cancel changes nothing.
//
// Threads: window thread only.

#include <QDialog>
#include <set>
#include <string>

#include "monitor/alarm_limits.h"

class QComboBox;
class QLabel;
class QTableWidget;

namespace fbg::ui {

class AlarmLimitsDialog : public QDialog {
  Q_OBJECT

 public:
  enum Column { kLoLo, kLo, kHi, kHiHi, kHysteresis, kDelay, kWavelength, kColumnCount };

  AlarmLimitsDialog(const AlarmLimits& current, std::string configPath, QWidget* parent = nullptr);

  // After OK: what the file now holds.
  const AlarmLimits& Limits() const { return edited_; }

  // For tests and the window: the grid and the channel box.
  QTableWidget* Grid() const { return grid_; }
  QComboBox* Channel() const { return channel_; }
  QLabel* Problem() const { return problem_; }

  void accept() override;

 private:
  void ShowChannel(int channel);
  // The grid into edited_ for the channel shown; false (and the first bad
  // cell named and selected) when a cell is no valid number.
  bool TakeGrid();

  std::string configPath_;
  AlarmLimits edited_;
  int shown_ = 0;
  std::set<int> touched_;
  QComboBox* channel_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QLabel* problem_ = nullptr;
};

}  // namespace fbg::ui
