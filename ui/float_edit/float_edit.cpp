#include "ui/float_edit/float_edit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace fbg::ui {

namespace {
constexpr char16_t kBackspace = 8;

// Keys that never produce a character: caret movement, selection, Delete.
// They reach the edit unfiltered, as they never were characters.
bool IsEditingKey(int key) {
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
      return true;
    default:
      return false;
  }
}

// Keys whose meaning belongs to the dialog (default button, cancel, focus).
bool IsDialogKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape ||
         key == Qt::Key_Tab || key == Qt::Key_Backtab;
}
}  // namespace

CFloatEdit::CFloatEdit(QWidget* parent) : QLineEdit(parent) {}

bool CFloatEdit::AcceptsChar(char16_t ch, const QString& text, int selStart, int selEnd) {
  if (ch >= u'0' && ch <= u'9') return true;
  if (ch == kBackspace) return true;
  if (ch == u'.') return !text.contains(u'.');
  if (ch == u'-') {
    if (text.isEmpty()) return true;
    return selStart == 0 && selEnd == text.size();
  }
  return false;
}

void CFloatEdit::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (IsDialogKey(key)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const bool ctrl = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  if (key == Qt::Key_Backspace && !ctrl) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  if (IsEditingKey(key)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  // A shortcut such as Ctrl+V arrives as a control character: refused.
  const QString typed = event->text();
  if (ctrl || typed.size() != 1) {
    event->accept();
    return;
  }
  int selStart = cursorPosition();
  int selEnd = selStart;
  if (hasSelectedText()) {
    selStart = selectionStart();
    selEnd = selectionEnd();
  }
  if (AcceptsChar(typed.at(0).unicode(), text(), selStart, selEnd)) {
    QLineEdit::keyPressEvent(event);
  } else {
    event->accept();
  }
}

void CFloatEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Composed text never passes the filter; dropping it keeps the field intact.
  event->accept();
}

}  // namespace fbg::ui
