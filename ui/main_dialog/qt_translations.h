#pragma once
// Qt's own texts (file dialog, message box buttons, context menus of the
// fields) in Chinese, as every caption of the window.
//
// GUI thread, after the QApplication exists.

namespace fbg::ui {

// Installs Qt's Chinese catalogue (package qt6-translations-l10n) into the
// application. false: the catalogue is not installed; Qt's texts stay
// English and the window works as before.
bool InstallQtChineseTranslations();

}  // namespace fbg::ui
