#pragma once
// Shape checks of recorded text, by hand rather than std::regex (whose GCC 12
// headers trip -Wmaybe-uninitialized in the sanitizer builds).

#include <cctype>
#include <string_view>

namespace fbg::test {

// Each '9' of the pattern stands for a digit; other characters match themselves.
inline bool MatchesShape(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

// "YYYY-MM-DD hh:mm:ss"
inline bool IsTimeStamp(std::string_view text) { return MatchesShape(text, "9999-99-99 99:99:99"); }

// "kxYYYYMMDDhhmmss.csv"
inline bool IsFollowUpName(std::string_view name) {
  return MatchesShape(name, "kx99999999999999.csv");
}

}  // namespace fbg::test
