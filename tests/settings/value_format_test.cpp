#include "settings/value_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fbg {
namespace {

TEST(ValueFormat, IntegerReadRule) {
  constexpr int kDefault = 77;
  struct Row {
    const char* text;
    int expected;
  } rows[] = {
      {"", kDefault},  // empty value: the caller's default
      {"2.9", 2},      // cut toward zero
      {"-1.5", -1},
      {"abc", 0},    // present but no number: 0, not the default
      {"  12", 12},  // leading blanks skipped
      {"+3", 3},
      {"+-3", 0},
      {"7abc", 7},  // stops at the first character that cannot continue
      {"1e3", 1000},
      {".5", 0},
      {"-", 0},
      {"1e400", std::numeric_limits<int>::max()},  // saturates instead of overflowing
      {"-1e400", std::numeric_limits<int>::min()},
      {"nan", 0},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ConfigIntFromText(r.text, kDefault), r.expected) << '"' << r.text << '"';
}

TEST(ValueFormat, FloatReadRule) {
  constexpr float kDefault = 1510000.0f;
  struct Row {
    const char* text;
    float expected;
  } rows[] = {
      {"", kDefault},     {"1550012.000000", 1550012.0f},
      {"2.000000", 2.0f}, {"abc", 0.0f},
      {"0.1", 0.1f},      {"-0.000000", 0.0f},
      {"1e-400", 0.0f},   {"12,5", 12.0f},  // "," is never a decimal point here
  };
  for (const Row& r : rows)
    EXPECT_EQ(ConfigFloatFromText(r.text, kDefault), r.expected) << '"' << r.text << '"';
  EXPECT_TRUE(std::isinf(ConfigFloatFromText("1e300", 0.0f)));  // beyond float: infinity, no UB
  EXPECT_TRUE(std::isinf(ConfigFloatFromText("1e400", 0.0f)));
}

TEST(ValueFormat, WriteFormats) {
  struct Row {
    double value;
    const char* text;
  } rows[] = {
      {1510000.0, "1510000.000000"},
      {2.0, "2.000000"},
      {3.0, "3.000000"},   // an integer field written as float
      {0.1f, "0.100000"},  // a float field promoted, as "%f" does
      {4e-7, "0.000000"},  // below half a millionth
      {-4e-7, "-0.000000"},
      {1565000.0, "1565000.000000"},
  };
  for (const Row& r : rows) EXPECT_EQ(FormatConfigFloat(r.value), r.text);
  EXPECT_EQ(FormatConfigInt(-1), "-1");
  EXPECT_EQ(FormatConfigInt(1502), "1502");
  EXPECT_EQ(FormatConfigFloat(1e300).size(), 301u + 7u);  // the largest values fit
}

TEST(ValueFormat, SensorKeysAreOneBased) {
  EXPECT_EQ(SensorKey(0, 0), "CH1_S1");
  EXPECT_EQ(SensorKey(1, 2), "CH2_S3");
  EXPECT_EQ(SensorKey(31, 29), "CH32_S30");
}

}  // namespace
}  // namespace fbg
