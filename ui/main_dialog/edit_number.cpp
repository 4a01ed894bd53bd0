/*
 * Passes the dialog's edit texts to fbg::ReadEditNumber as UTF-8 bytes, and formats values with
 * two decimals through FixedText.
 */
#include "ui/main_dialog/edit_number.h"

#include <QLineEdit>

#include "settings/value_format.h"
#include "ui/view_state/number_text.h"

namespace fbg::ui {

float ReadEditNumber(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return fbg::ReadEditNumber(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

float ReadEditNumber(const QLineEdit* edit) {
  // A null edit reads as 0 without any text being parsed.
  return edit != nullptr ? ReadEditNumber(edit->text()) : 0.0f;
}

QString FixedTwo(double value) { return FixedText(value, 2).ToQString(); }

}  // namespace fbg::ui
