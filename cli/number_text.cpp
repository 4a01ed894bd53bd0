/*
 * Both parsers hand the whole text to std::from_chars and succeed only when it consumed every
 * character; from_chars ignores the locale and accepts no leading space or '+'.
 */
#include "cli/number_text.h"

#include <charconv>
#include <cmath>
#include <string>

namespace fbg::cli {

Result<double> ParseNumber(std::string_view text) {
  double v = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // A value too large for a double fails through ec; a parsed "inf" or "nan" is refused by the
  // isfinite check.
  if (ec != std::errc() || ptr != end || !std::isfinite(v)) {
    return Fail("'" + std::string(text) + "' is not a number");
  }
  return v;
}

Result<int64_t> ParseInteger(std::string_view text) {
  int64_t v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || ptr != end) {
    return Fail("'" + std::string(text) + "' is not a whole number");
  }
  return v;
}

}  // namespace fbg::cli
