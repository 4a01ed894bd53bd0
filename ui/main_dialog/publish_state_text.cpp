/*
 * Turns a publisher status into the status-line text: a state phrase with the spool count, and the
 * failure reason in brackets when the broker refused or the link is not yet connected. It then
 * adds one total of the messages that will never be published.
 */
#include "ui/main_dialog/publish_state_text.h"

#include <QCoreApplication>

namespace fbg::ui {

namespace {
constexpr uint64_t kTypicalSpooled = 9999999;
constexpr uint64_t kTypicalLost = 99999;

constexpr const char* kContext = "fbg::ui::PublishStateText";
constexpr const char* kConnectedText =
    QT_TRANSLATE_NOOP("fbg::ui::PublishStateText", "MQTT: 已连接");
constexpr const char* kDisconnectedText =
    QT_TRANSLATE_NOOP("fbg::ui::PublishStateText", "MQTT: 断开, 缓存 %1 条");
constexpr const char* kRefusedText =
    QT_TRANSLATE_NOOP("fbg::ui::PublishStateText", "MQTT: 代理拒绝连接, 缓存 %1 条");
constexpr const char* kStoppedText =
    QT_TRANSLATE_NOOP("fbg::ui::PublishStateText", "MQTT: 已停止, 缓存 %1 条");
constexpr const char* kNotPublishedText =
    QT_TRANSLATE_NOOP("fbg::ui::PublishStateText", ", 丢失 %1 条");

// Translates with the same context that the QT_TRANSLATE_NOOP markers name, so the strings
// extracted from them are the ones looked up.
QString Tr(const char* text) { return QCoreApplication::translate(kContext, text); }
}  // namespace

QString PublishStateText(const PublisherStatus& s) {
  const QString spooled = QString::number(s.spooled);
  QString text;
  switch (s.state) {
    case PublisherState::Connected:
      text = Tr(kConnectedText);
      break;
    case PublisherState::Refused:
      text = Tr(kRefusedText).arg(spooled);
      break;
    case PublisherState::Stopped:
      text = Tr(kStoppedText).arg(spooled);
      break;
    case PublisherState::Connecting:
    case PublisherState::Disconnected:
      text = Tr(kDisconnectedText).arg(spooled);
      break;
  }
  // Why it is not connected, in the library's and the system's words: a
  // certificate not trusted, no answer, not an MQTT broker.
  if (!s.reason.empty() && s.state != PublisherState::Connected &&
      s.state != PublisherState::Stopped) {
    text += QStringLiteral(" (") + QString::fromStdString(s.reason) + QStringLiteral(")");
  }
  // Five loss counters are summed into one figure. It is shown in every state, Connected included,
  // whenever it is above zero.
  const uint64_t notPublished = s.dropped + s.lost + s.damaged + s.overflowed + s.alarmsOverflowed;
  if (notPublished > 0) text += Tr(kNotPublishedText).arg(QString::number(notPublished));
  return text;
}

QString TypicalPublishStateText() {
  PublisherStatus typical;
  typical.state = PublisherState::Refused;
  typical.spooled = kTypicalSpooled;
  typical.dropped = kTypicalLost;
  // With no reason set this gives "MQTT: 代理拒绝连接, 缓存 9999999 条, 丢失 99999 条" in Chinese, the widest
  // case the label is sized for.
  return PublishStateText(typical);
}

}  // namespace fbg::ui
