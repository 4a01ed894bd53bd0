#pragma once
// Numbers read from and written into the dialog's edit fields, always with
// "." as the decimal point whatever the desktop's locale. GUI thread.

#include <QString>

class QLineEdit;

namespace fbg::ui {

// The text of an edit as a number: leading blanks skipped, conversion stops
// at the first character that cannot continue a number, 0 when the text does
// not begin with one.
float ReadEditNumber(const QLineEdit* edit);
float ReadEditNumber(const QString& text);

// "%.2f" of a value.
QString FixedTwo(double value);

}  // namespace fbg::ui
