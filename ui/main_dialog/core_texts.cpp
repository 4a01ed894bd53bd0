/*
 * Restates texts posted by Qt-free code in the window's language. ShownText tries an exact match
 * against the known literals first. It then tries patterns for bind, receive and socket failures
 * carrying an errno, the serial-open failure, file-open failures and MQTT connect failures, and
 * rebuilds each as a translated sentence with its pieces as arguments. StatusContext supplies the
 * UDP port and serial errno the text itself lacks. Text matching nothing is returned unchanged.
 */
#include "ui/main_dialog/core_texts.h"

#include <string.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <array>
#include <cerrno>

#include "link/status_texts.h"

namespace fbg::ui {

namespace {

// Must equal the context written in every QT_TRANSLATE_NOOP here, or translate finds no entry.
constexpr const char* kContext = "fbg::ui::CoreTexts";

// Copies of the Qt-free code's words: lupdate reads only literals. A test
// keeps them equal to the constants they copy.
constexpr std::array kKnownTexts = {
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "请选择串口号."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "请输入端口号."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "无法解析数据,数据长度小于7."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "监测日志无法写入."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "归零完成."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "配置文件无法写入."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "配置完成."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "请选择保存目录."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "请设置正确的频率."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "请输入或选择数据保存目录."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "上次记录的数据仍在写入文件,请稍候."),
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "频率不能超过 10000 Hz."),
};

// Kept as untranslated source strings so Tr looks them up at call time, in whatever language is
// installed then.
constexpr const char* kPortInUse =
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "端口 %1 已被其他程序占用");
constexpr const char* kSomePortInUse =
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "UDP 端口已被其他程序占用");
constexpr const char* kCannotBind =
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "无法使用 UDP 端口 %1: %2");
constexpr const char* kCannotBindSomePort =
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "无法使用 UDP 端口: %1");
constexpr const char* kReceiveFailed =
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "接收 UDP 数据出错: %1");
constexpr const char* kSocketFailed =
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "无法创建 UDP 套接字: %1");
constexpr const char* kOpenFileFailed =
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "无法打开文件 %1: %2");
constexpr const char* kOpenSerialFailed =
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "无法打开串口: %1");
constexpr const char* kOpenSerialFailedNoReason =
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "无法打开串口.");
constexpr const char* kMqttRetrying =
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "MQTT: 无法连接 %1: %2 (稍后重试)");
constexpr const char* kMqttSpooled =
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "MQTT: 无法连接 %1: %2 (消息留在缓存中)");
constexpr const char* kMqttFailed =
    QT_TRANSLATE_NOOP("fbg::ui::CoreTexts", "MQTT: 无法连接 %1: %2");

QString Tr(const char* text) { return QCoreApplication::translate(kContext, text); }

// The error number at the end of a text matching pattern; -1 when it does not.
int TrailingErrno(const QString& text, const QRegularExpression& pattern) {
  const QRegularExpressionMatch m = pattern.match(text);
  // Group 1 is the digits; toInt yields 0 when they cannot be converted.
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// EADDRINUSE gets its own sentence instead of the system's words. A port of 0 picks the form
// without a number: error EADDRINUSE with port 5000 gives "端口 5000 已被其他程序占用".
QString BindFailed(int error, int port) {
  if (error == EADDRINUSE) {
    return port > 0 ? Tr(kPortInUse).arg(port) : Tr(kSomePortInUse);
  }
  return port > 0 ? Tr(kCannotBind).arg(port).arg(ErrorWords(error))
                  : Tr(kCannotBindSomePort).arg(ErrorWords(error));
}

}  // namespace

QString ErrorWords(int error) {
  // The same port-in-use sentence as BindFailed without a port, so every caller words this errno
  // alike.
  if (error == EADDRINUSE) return Tr(kSomePortInUse);
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer;
  // Qt set the process's locale from the user's, so the words are theirs.
  return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

QString ShownText(const QString& text, const StatusContext& context) {
  // A known text is recognised by its decoded literal and translated under that same literal.
  for (const char* known : kKnownTexts) {
    if (text == QString::fromUtf8(known)) return QCoreApplication::translate(kContext, known);
  }
  // Static, so each pattern is compiled once, on the first call.
  static const QRegularExpression bind(QStringLiteral("^Bind failed with error code:(\\d+)$"));
  static const QRegularExpression receive(
      QStringLiteral("^recvfrom\\(\\) failed with error code:(\\d+)$"));
  static const QRegularExpression socket(
      QStringLiteral("^Open Socket failed\\.Could not create socket:(\\d+)$"));
  // The greedy path runs to the last ": ", and the reason holds no colon. "Open file failed: C:/a:
  // b: denied" gives path "C:/a: b" and reason "denied".
  static const QRegularExpression file(QStringLiteral("^Open file failed: (.*): ([^:]*)$"));
  // The lazy reason leaves an optional closing note to group 3. "... to h:1883: refused
  // (retrying)" gives reason "refused" and tail " (retrying)".
  static const QRegularExpression mqtt(
      QStringLiteral("^MQTT: cannot connect to (\\S+): (.*?)( \\(retrying\\)| \\(messages stay in "
                     "the spool\\))?$"));
  // A bind text carries no port, so the one from the context is used.
  if (const int e = TrailingErrno(text, bind); e >= 0) return BindFailed(e, context.udpPort);
  if (const int e = TrailingErrno(text, receive); e >= 0)
    return Tr(kReceiveFailed).arg(ErrorWords(e));
  if (const int e = TrailingErrno(text, socket); e >= 0)
    return Tr(kSocketFailed).arg(ErrorWords(e));
  // The serial text names no reason; a positive serialErrno supplies one, otherwise the sentence
  // without a reason is shown.
  if (text == QString::fromLatin1(kOpenCommFailedText.data(),
                                  static_cast<qsizetype>(kOpenCommFailedText.size()))) {
    return context.serialErrno > 0 ? Tr(kOpenSerialFailed).arg(ErrorWords(context.serialErrno))
                                   : Tr(kOpenSerialFailedNoReason);
  }
  if (const QRegularExpressionMatch m = file.match(text); m.hasMatch()) {
    return Tr(kOpenFileFailed).arg(m.captured(1), m.captured(2));
  }
  if (const QRegularExpressionMatch m = mqtt.match(text); m.hasMatch()) {
    const QString tail = m.captured(3);
    // An empty tail means no note; "retrying" picks the retry form; any other tail can only be the
    // spool note.
    const char* form = tail.isEmpty()                             ? kMqttFailed
                       : tail.contains(QLatin1String("retrying")) ? kMqttRetrying
                                                                  : kMqttSpooled;
    return Tr(form).arg(m.captured(1), m.captured(2));
  }
  return text;
}

QString ShownText(std::string_view text) {
  // Without a context the port and serial errno are 0, so the port-less and reason-less forms
  // apply.
  return ShownText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace fbg::ui
