#pragma once
// Single-line edit that lets the operator type only a signed decimal number.
//
// The filter looks at typed characters only: digits and backspace always pass,
// "." passes while the text holds no ".", "-" passes only into an empty field
// or over a selection of the whole text. Everything else typed is swallowed,
// control characters included, so the copy/cut/paste/undo shortcuts do nothing
// here. Text set by code or pasted from the context menu is not filtered: the
// code that reads a field converts it itself and treats a non-number as 0.
// Tab, Enter and Escape keep their dialog meaning.
//
// Class lives in namespace fbg::ui. GUI thread only, as every widget.

#include <QLineEdit>

namespace fbg::ui {

class CFloatEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit CFloatEdit(QWidget* parent = nullptr);

  // The decision for one typed character against the field's present text
  // and selection [selStart, selEnd). Pure, so the rule table is testable
  // without key events.
  static bool AcceptsChar(char16_t ch, const QString& text, int selStart, int selEnd);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
};

}  // namespace fbg::ui
