#include "ui/main_dialog/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace fbg::ui {

namespace {
// The window's language is fixed: Qt's texts follow it, not the desktop.
constexpr const char* kQtCatalogue = "qtbase_zh_CN";
}  // namespace

bool InstallQtChineseTranslations() {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QString::fromLatin1(kQtCatalogue),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace fbg::ui
