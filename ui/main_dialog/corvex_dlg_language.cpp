// The language box: the choice is saved in config.ini at once and takes
// effect at the next start, when the program installs its translators before
// any window exists (apps/station/main.cpp).

#include <QComboBox>
#include <QLineEdit>

#include "monitor/zeroing.h"
#include "settings/config_access.h"
#include "settings/config_keys.h"
#include "ui/main_dialog/core_texts.h"
#include "ui/main_dialog/corvex_dlg.h"

namespace fbg::ui {

namespace {
constexpr const char* kAppliedAtNextStartText =
    QT_TRANSLATE_NOOP("fbg::ui::CCorvexDlg", "语言将在下次启动时生效.");
}  // namespace

void CCorvexDlg::RestoreLanguageChoice() {
  const std::string saved = ReadConfigString(configPath_, config::kParameterSection,
                                             config::kLanguage, std::string_view());
  // An unknown code is the desktop's language, as at start.
  const int index = language_->findData(QString::fromStdString(saved));
  language_->setCurrentIndex(index >= 0 ? index : 0);
}

void CCorvexDlg::OnLanguageChosen(int index) {
  const std::string code = language_->itemData(index).toString().toStdString();
  if (!WriteConfigString(configPath_, config::kLanguage, code)) {
    statusText_->setText(ShownText(kConfigNotSavedText));
    return;
  }
  statusText_->setText(tr(kAppliedAtNextStartText));
}

}  // namespace fbg::ui
