#pragma once
// Texts the Qt-free code posts to the window or hands back for a message box
// (status texts, refusals), shown in the window's language. The Qt-free code
// and fbg-record keep their own words; the lookup happens only where the
// window shows a text. A text not known here is shown as it came (the
// English ones with an error number or a path, which read the same in both
// languages).
//
// GUI thread, after the translators are installed.

#include <QString>
#include <string_view>

namespace fbg::ui {

QString ShownText(const QString& text);
QString ShownText(std::string_view text);

}  // namespace fbg::ui
