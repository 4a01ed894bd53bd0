#pragma once
// Widths of edit fields from the text they must show whole: the widest value
// a field can hold, measured in the field's own font and style, so that no
// digit is cut off whatever the desktop's font.
//
// GUI thread only, as every widget.

#include <QString>

class QLineEdit;

namespace fbg::ui {

// Pixels of text the edit can show without scrolling at its present width.
int VisibleTextWidth(const QLineEdit* edit);

// The edit's width for `widest` (plus one character of room, for the cursor):
// as its fixed width, or as its minimum width when it may grow with its row.
void FixWidthForText(QLineEdit* edit, const QString& widest);
void SetMinimumWidthForText(QLineEdit* edit, const QString& widest);

}  // namespace fbg::ui
