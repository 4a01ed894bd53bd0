#pragma once
// Texts the Qt-free code posts to the window or hands back for a message box
// (status texts, refusals), shown in the window's language. The Qt-free code
// and fbg-record keep their own words; the lookup happens only where the
// window shows a text. The known texts are translated whole; the texts with
// an error number, a path or a broker's reason (a failed bind, receive or
// socket, a file that cannot be opened, a broker that cannot be reached) are
// said again in the window's language, the error number as the system's
// reason in words (in the user's locale where the system has it), a port
// in use by its own sentence. Any other text is shown as it came.
//
// GUI thread, after the translators are installed.

#include <QString>
#include <string_view>

namespace fbg::ui {

// What the window knows beside the text: the UDP port it opened (0: not
// known) and the errno of the serial port's last failed opening (0: none).
struct StatusContext {
  int udpPort = 0;
  int serialErrno = 0;
};

QString ShownText(const QString& text, const StatusContext& context = {});
QString ShownText(std::string_view text);

// The system's reason for errno in words: its own sentence for a port in
// use, else strerror in the user's locale.
QString ErrorWords(int error);

}  // namespace fbg::ui
