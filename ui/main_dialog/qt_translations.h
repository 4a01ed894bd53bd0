#pragma once
// The window's language: its own catalogue (the captions are written in
// Chinese in the sources, so English needs translations/fbg-station_en.ts,
// embedded at build time) and Qt's own texts (file dialog, message box
// buttons, the fields' context menus) in the same language.
//
// GUI thread, after the QApplication exists.

#include "ui/main_dialog/language_choice.h"

class QObject;

namespace fbg::ui {

// Installs the translators language needs into the application, as children
// of owner: deleting owner (or the translators) takes them out again.
// Chinese: Qt's Chinese catalogue (package qt6-translations-l10n); the
// window's texts are their own source. English: the window's English
// catalogue; Qt's texts are English by themselves. false: a catalogue could
// not be loaded (Qt's Chinese one not installed): those texts stay in their
// source language and the window works as before.
bool InstallTranslations(Language language, QObject* owner);

}  // namespace fbg::ui
