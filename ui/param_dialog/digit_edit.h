#pragma once
// An edit that lets the operator type digits only, for the whole-picometre
// wavelength fields and the ModbusID field. Like CFloatEdit it filters typed
// characters only: text set by code (a negative wavelength from the file)
// stays editable, and pasting is left to the reader of the field, which takes
// the number at the start of the text.
//
// GUI thread only.

#include <QLineEdit>

namespace fbg::ui::param {

class DigitEdit : public QLineEdit {
 public:
  explicit DigitEdit(QWidget* parent = nullptr);

  // Whether a typed text (one key's characters) may reach the field.
  static bool AcceptsTyped(const QString& typed);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
};

}  // namespace fbg::ui::param
