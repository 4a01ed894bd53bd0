/*
 * Decides the window's language from a forced choice, then the code saved in config.ini, then the
 * POSIX locale variables. StartLanguage reads the saved code and the environment, and
 * ChooseLanguage applies that order. The parsing and locale tests take plain values and touch
 * neither the file nor the environment.
 */
#include "ui/main_dialog/language_choice.h"

#include <cstdlib>

#include "settings/config_access.h"
#include "settings/config_keys.h"

namespace fbg::ui {

namespace {
constexpr std::string_view kChineseCode = "zh";
constexpr std::string_view kEnglishCode = "en";

// A variable set to an empty string counts as unset, so LANG is consulted when LC_ALL is empty.
bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }
}  // namespace

std::optional<Language> ParseLanguage(std::string_view code) {
  if (code == kChineseCode) return Language::Chinese;
  if (code == kEnglishCode) return Language::English;
  return std::nullopt;
}

std::string_view LanguageCode(Language language) {
  // Every value other than Chinese maps to "en".
  return language == Language::Chinese ? kChineseCode : kEnglishCode;
}

Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  const char* locale = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : lang;
  if (!IsSet(locale)) return Language::English;
  // "zh", "zh_CN.UTF-8", "zh_TW", "zh_HK.Big5"...: not "zu" or "zh" inside a word.
  const std::string_view name(locale);
  // "zh_CN.UTF-8" has "zh" followed by '_' and is Chinese. "zhx" fails the third-character test
  // and "zu" fails the prefix test, so both give English.
  const bool chinese = name.substr(0, 2) == kChineseCode &&
                       (name.size() == 2 || name[2] == '_' || name[2] == '.' || name[2] == '@');
  return chinese ? Language::Chinese : Language::English;
}

Language DesktopLanguage() {
  return LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

Language ChooseLanguage(std::optional<Language> forced, std::string_view savedCode,
                        Language desktop) {
  if (forced) return *forced;
  if (const std::optional<Language> saved = ParseLanguage(savedCode)) return *saved;
  return desktop;
}

Language StartLanguage(std::optional<Language> forced, const std::string& configPath) {
  const std::string saved = ReadConfigString(configPath, config::kParameterSection,
                                             config::kLanguage, std::string_view());
  return ChooseLanguage(forced, saved, DesktopLanguage());
}

}  // namespace fbg::ui
