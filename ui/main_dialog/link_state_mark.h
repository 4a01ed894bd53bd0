#pragma once
// The link's state as the status line shows it: a coloured mark and a word.
// Open and receiving, open but silent (no data for a moment), closed, or the
// device lost while the link is open (a serial adapter pulled out).
// GUI thread, after the translators are installed.

#include <QColor>
#include <QString>

#include "link/link_controller.h"

namespace fbg::ui {

enum class LinkMark { Receiving, Silent, Closed, Lost };

// dataStale: the refresh pass's watchdog (no data for about a third of a second).
LinkMark LinkMarkOf(LinkPhase phase, bool deviceLost, bool dataStale);
QString LinkMarkText(LinkMark mark);
QColor LinkMarkColour(LinkMark mark);
// The longest of the four words in the current language.
QString WidestLinkMarkText();

}  // namespace fbg::ui
