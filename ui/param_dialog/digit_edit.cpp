#include "ui/param_dialog/digit_edit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace fbg::ui::param {

DigitEdit::DigitEdit(QWidget* parent) : QLineEdit(parent) {}

bool DigitEdit::AcceptsTyped(const QString& typed) {
  for (const QChar ch : typed) {
    if (ch < u'0' || ch > u'9') return false;
  }
  return true;
}

void DigitEdit::keyPressEvent(QKeyEvent* event) {
  // Keys without a printable character (caret movement, Backspace, Delete,
  // Enter, Escape, Tab, shortcuts such as Ctrl+C) keep their usual meaning.
  const QString typed = event->text();
  const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
  if (shortcut || !printable || AcceptsTyped(typed)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  event->accept();  // swallowed: the field stays as it was
}

void DigitEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (event->preeditString().isEmpty() && AcceptsTyped(event->commitString())) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  event->accept();
}

}  // namespace fbg::ui::param
