/*
 * Loads one catalogue per language and installs it into the application: the embedded English one
 * for English, otherwise Qt's Chinese one from Qt's translations folder.
 */
#include "ui/main_dialog/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace fbg::ui {

namespace {
constexpr const char* kQtChineseCatalogue = "qtbase_zh_CN";
// Compiled from translations/fbg-station_en.ts and embedded in the program.
constexpr const char* kEnglishCatalogue = ":/i18n/fbg-station_en.qm";

bool Install(QObject* owner, const QString& name, const QString& folder = {}) {
  auto* translator = new QTranslator(owner);
  // A catalogue that fails to load is deleted at once, so owner keeps no idle translator.
  if (!translator->load(name, folder)) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}
}  // namespace

bool InstallTranslations(Language language, QObject* owner) {
  if (language == Language::English) return Install(owner, QString::fromLatin1(kEnglishCatalogue));
  return Install(owner, QString::fromLatin1(kQtChineseCatalogue),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

}  // namespace fbg::ui
