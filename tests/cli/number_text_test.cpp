// The numbers both command lines take: the whole text, '.' as the decimal
// point, finite.

#include "cli/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

namespace fbg::cli {
namespace {

TEST(NumberText, NumbersAreTheWholeTextWithAPointAndFinite) {
  // A desktop locale with a decimal comma must change nothing.
  const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  const struct {
    const char* text;
    std::optional<double> number;
    std::optional<int64_t> integer;
  } rows[] = {
      {"12", 12.0, 12},
      {"-3", -3.0, -3},
      {"2.5", 2.5, std::nullopt},
      {"1e-3", 1e-3, std::nullopt},
      {"9223372036854775807", 9223372036854775807.0, INT64_MAX},
      {"9223372036854775808", 9223372036854775808.0, std::nullopt},
      {"1,5", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt},
      {"1 ", std::nullopt, std::nullopt},
      {"+1", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
      {"1e999", std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    const Result<double> number = ParseNumber(row.text);
    const Result<int64_t> integer = ParseInteger(row.text);
    EXPECT_EQ(number ? std::optional(*number) : std::nullopt, row.number) << "'" << row.text << "'";
    EXPECT_EQ(integer ? std::optional(*integer) : std::nullopt, row.integer)
        << "'" << row.text << "'";
    // The reason names the text, for an option's own message to build on.
    if (!number) {
      EXPECT_EQ(number.Reason(), "'" + std::string(row.text) + "' is not a number");
    }
    if (!integer) {
      EXPECT_EQ(integer.Reason(), "'" + std::string(row.text) + "' is not a whole number");
    }
  }
  if (german != nullptr) std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
}  // namespace fbg::cli
