// The numbers both command lines take: the whole text, '.' as the decimal
// point, finite.

#include "cli/number_text.h"

#include <gtest/gtest.h>

#include <clocale>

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
    EXPECT_EQ(ParseNumber(row.text), row.number) << "'" << row.text << "'";
    EXPECT_EQ(ParseInteger(row.text), row.integer) << "'" << row.text << "'";
  }
  if (german != nullptr) std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
}  // namespace fbg::cli
