#pragma once
// The window's translators for one language, installed for the scope's
// lifetime (the catalogue embedded in the program, Qt's Chinese one).

#include <gtest/gtest.h>

#include <QObject>

#include "ui/main_dialog/qt_translations.h"

namespace fbg::test {

class LanguageScope {
 public:
  explicit LanguageScope(ui::Language language) {
    EXPECT_TRUE(ui::InstallTranslations(language, &owner_));
  }

 private:
  QObject owner_;  // deleting the translators takes them out of the application
};

}  // namespace fbg::test
