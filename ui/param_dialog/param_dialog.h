#pragma once
// The sensor parameter dialog "传感器参数配置": the nine configuration fields
// of the 30 sensors of one channel at a time, edited on a page that is filled
// from the SensorTable and committed back into the table and config.ini.
//
// Opening (the main dialog's button 1029):
//
//   fbg::ui::CKxParaConfig dialog(tables, configPath, this);
//   dialog.exec();  // result not needed: every change is already stored
//
// Behaviour:
// - The page of channel 1 is shown at first. Choosing another channel in list
//   1021 ("1" to "32") commits the page being left, then fills the new one.
// - OK (also Enter in a field) commits the shown page and closes. Cancel, Escape and the
//   close box put back what the tables and config.ini held when the dialog
//   opened: pages committed by a channel switch and a clear are undone too.
// - "清空配置" (1035) asks first; agreed, it clears every sensor of all 32
//   channels at once, in the tables and the file, keeping each WL0, and
//   refills the page.
// - No input is checked: a minimum above the maximum or any number is stored
//   as typed, and text that is not a number stores 0.
// - The wavelength columns show whole picometres, so committing a page stores
//   WL0, MinWL and MaxWL of its sensors as whole picometres.
// - Rows 31..40 are disabled and empty; the ModbusID column is never read.
// - A commit writes its 270 values, a clear its 8,640, in one update of the
//   file, so neither holds up the window noticeably.
// - When config.ini cannot be written (read-only, a folder of that name, full
//   disk) the tables still take the values, the file stays as it was, and the
//   dialog shows "配置文件无法写入." under the grid. OK then keeps the dialog
//   open so that the operator sees it; OK again retries, Cancel closes.
//
// Threads: GUI thread. The receive worker goes on reading the fields while a
// page is committed; each field is written whole. The tables must outlive the
// dialog; the dialog keeps its own copy of the path.

#include <QDialog>
#include <string>
#include <vector>

#include "core/tables.h"
#include "settings/ini_file.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QPushButton;

namespace fbg::ui {

namespace param {
class ParamGrid;
}

class CKxParaConfig : public QDialog {
  Q_OBJECT
 public:
  // Control numbers, also set as the dynamic property "controlId".
  static constexpr int kChannelListId = 1021;
  static constexpr int kClearButtonId = 1035;
  static constexpr int kOkButtonId = 1;
  static constexpr int kCancelButtonId = 2;

  CKxParaConfig(Tables& tables, std::string configPath, QWidget* parent = nullptr);
  ~CKxParaConfig() override;

  // 0-based channel whose page is shown.
  int PageChannel() const { return pageChannel_; }

  // Fills the page from the tables for channel 0..31; other values do nothing.
  void FillParameterPage(int channel);
  // Stores the page into the fields of channel 0..31 and writes the channel's
  // 270 values to the file; other values do nothing.
  void CommitParameterPage(int channel);
  // Clears all 32 channels (WL0 kept) in the tables and the file, then
  // refills the page.
  void ClearAllParameters();

  // The edit of row 1..40, column 1..10 (1 "系数A" .. 10 "温补传感器");
  // nullptr outside the grid.
  QLineEdit* FieldEdit(int row, int column) const;
  QComboBox* ChannelList() const { return channelList_; }
  QPushButton* ClearButton() const { return clearButton_; }
  QPushButton* OkButton() const { return okButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }
  // The notice of a failed write; hidden until a write fails.
  QLabel* SaveNotice() const { return saveNotice_; }

  // OK and Enter: commit the shown page, then close with Accepted.
  void accept() override;
  // Cancel, Escape, the close box: the tables and the file as at the opening.
  void reject() override;

 private:
  void OnChannelSelected(int index);
  // CommitParameterPage; false when the file could not take the page.
  bool CommitPage(int channel);
  // Shows the notice when a write to the file failed; returns saved.
  bool NoteSaveResult(bool saved);
  // First size: the whole grid where the screen has room for it, else the
  // screen's free area (the grid then scrolls).
  void FitToScreen(QScrollArea* scroll);

  Tables& tables_;
  const std::string configPath_;
  int pageChannel_ = 0;
  // What Cancel puts back: every configuration field of every sensor slot
  // (slot-major, in the order of the columns), and the file as it was read.
  std::vector<double> openedFields_;
  IniFile openedFile_;
  bool changed_ = false;  // the tables or the file were written since the opening

  QComboBox* channelList_ = nullptr;
  QPushButton* clearButton_ = nullptr;
  param::ParamGrid* grid_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QLabel* saveNotice_ = nullptr;
};

}  // namespace fbg::ui
