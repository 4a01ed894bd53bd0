#pragma once
// Which language the window speaks: forced on the command line (--lang), else
// the choice saved in config.ini, else the desktop's locale. No Qt: tested
// without a window. Window thread (StartLanguage reads config.ini).

#include <optional>
#include <string>
#include <string_view>

namespace fbg::ui {

enum class Language { Chinese, English };

// "zh" or "en" (the spellings of --lang and of the saved choice); anything
// else, the empty text included, gives nothing.
std::optional<Language> ParseLanguage(std::string_view code);
std::string_view LanguageCode(Language language);

// The locale's language as POSIX picks the one for messages: LC_ALL, then
// LC_MESSAGES, then LANG, the first that is set and not empty. Chinese for
// every "zh..." locale, English for every other one (C and POSIX too, and
// nothing set at all).
Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);
// The same from this process's environment.
Language DesktopLanguage();

// forced (--lang) wins, then a valid saved code, then the desktop's language.
Language ChooseLanguage(std::optional<Language> forced, std::string_view savedCode,
                        Language desktop);

// The language of a start: ChooseLanguage with the choice saved in the
// config.ini at configPath ("LANGUAGE" in "parameter") and this process's
// locale. Reads the file.
Language StartLanguage(std::optional<Language> forced, const std::string& configPath);

}  // namespace fbg::ui
