/*
 * Reduces the link's phase, device loss and data staleness to one of four marks. Each mark has a
 * translated label and a colour, and the widest label is available for sizing a field.
 */
#include "ui/main_dialog/link_state_mark.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>

namespace fbg::ui {

namespace {
constexpr const char* kContext = "fbg::ui::LinkStateMark";
// Indexed by the LinkMark value, so the order here must follow the enum's order.
constexpr const char* kTexts[] = {
    QT_TRANSLATE_NOOP("fbg::ui::LinkStateMark", "接收中"),
    QT_TRANSLATE_NOOP("fbg::ui::LinkStateMark", "无数据"),
    QT_TRANSLATE_NOOP("fbg::ui::LinkStateMark", "已关闭"),
    QT_TRANSLATE_NOOP("fbg::ui::LinkStateMark", "设备断开"),
};
}  // namespace

// Closed wins over device loss, which wins over staleness. An open link with stale data, or any
// phase other than Closed or Open, shows Silent.
LinkMark LinkMarkOf(LinkPhase phase, bool deviceLost, bool dataStale) {
  if (phase == LinkPhase::Closed) return LinkMark::Closed;
  if (deviceLost) return LinkMark::Lost;
  if (phase == LinkPhase::Open && !dataStale) return LinkMark::Receiving;
  return LinkMark::Silent;
}

QString LinkMarkText(LinkMark mark) {
  return QCoreApplication::translate(kContext, kTexts[static_cast<int>(mark)]);
}

QColor LinkMarkColour(LinkMark mark) {
  switch (mark) {
    case LinkMark::Receiving:
      return QColor(0x20, 0xa0, 0x30);  // green
    case LinkMark::Silent:
      return QColor(0xe0, 0xa0, 0x00);  // amber
    case LinkMark::Lost:
      return QColor(0xd0, 0x20, 0x20);  // red
    case LinkMark::Closed:
      break;
  }
  return QColor(0x90, 0x90, 0x90);  // grey
}

QString WidestLinkMarkText() {
  const QFontMetrics fm(QGuiApplication::font());
  QString widest;
  for (LinkMark m : {LinkMark::Receiving, LinkMark::Silent, LinkMark::Closed, LinkMark::Lost}) {
    const QString t = LinkMarkText(m);
    if (fm.horizontalAdvance(t) > fm.horizontalAdvance(widest)) widest = t;
  }
  return widest;
}

}  // namespace fbg::ui
