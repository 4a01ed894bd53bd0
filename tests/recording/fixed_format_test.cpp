/*
 * Checks the fixed-point float formatter, the integer formatter and the row reader against the C
 * library. FormatFixed's text must equal snprintf "%.*f" character for character at both row
 * decimal counts, over hand-picked edge values, random bit patterns, random readings and long runs
 * of exact ties. FormatUnsigned's zero padding is checked from a table. A decimal-comma locale is
 * built and set to show that snprintf follows it while FormatFixed does not. ParseFixed must read
 * formatted text back to the bits strtod-then-float gives, stop where the number ends and return
 * null when none starts.
 */
#include "sample/fixed_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "tests/support/temp_dir.h"

namespace fbg::test {
namespace {

// FormatFixed returns one past the last character written, so the string is built from that range
// and needs no terminator.
std::string Ours(float v, int decimals) {
  char buffer[kMaxFixedChars + 1];
  char* end = FormatFixed(buffer, v, decimals);
  return std::string(buffer, end);
}

// 512 bytes leave room for a float's up to 39 integer digits, a sign, the point and the decimals.
std::string Reference(float v, int decimals) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, static_cast<double>(v));
  return buffer;
}

// The ASSERT returns only from this helper, so the calling loop goes on to the next value; the hex
// bit pattern lets a failing random value be reproduced exactly.
void ExpectSameAsPrintf(float v) {
  for (int decimals : {kWavelengthDecimals, kValueDecimals}) {
    ASSERT_EQ(Ours(v, decimals), Reference(v, decimals))
        << "bits 0x" << std::hex << std::bit_cast<uint32_t>(v) << " decimals " << std::dec
        << decimals;
  }
}

TEST(FixedFormatTest, EdgeValuesMatchPrintf) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {0.0f,
                          -0.0f,
                          1.0f,
                          -1.0f,
                          0.5f,
                          -0.5f,
                          1550012.0f,
                          1550012.75f,
                          1551020.0f,
                          12.0f,
                          3.5f,
                          -273.15f,
                          1550.03125f,  // exact tie at the 4th decimal: half to even
                          1550.03135f,
                          0.00005f,
                          0.000049999f,
                          0.0000005f,
                          0.00000049f,  // round to zero or up
                          9.99995f,
                          99.99999f,
                          0.99999994f,
                          999999.9f,  // carries into the integer part
                          -0.00001f,  // rounds to "-0.0000"
                          1e-45f,
                          -1e-45f,
                          std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::denorm_min(),
                          16777216.0f,
                          16777217.0f,
                          4294967296.0f,
                          9.2e18f,
                          1e19f,
                          1.8446744e19f,
                          3e20f,
                          1e30f,
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::lowest(),
                          inf,
                          -inf,
                          std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::quiet_NaN()};
  for (float v : values) ExpectSameAsPrintf(v);
}

// A fixed seed makes every run check the same values. Raw bit patterns reach NaN, infinity,
// denormals and huge magnitudes, while the two ranges cover wavelengths and small readings.
TEST(FixedFormatTest, RandomFloatsMatchPrintf) {
  std::mt19937 rng(20240305);
  std::uniform_int_distribution<uint32_t> bits;
  std::uniform_real_distribution<float> wavelength(1510000.0f, 1575535.0f);
  std::uniform_real_distribution<float> small(-1000.0f, 1000.0f);
  for (int i = 0; i < 300000; ++i) {
    ExpectSameAsPrintf(std::bit_cast<float>(bits(rng)));
    ExpectSameAsPrintf(wavelength(rng));
    ExpectSameAsPrintf(small(rng));
  }
}

TEST(FixedFormatTest, EveryTieInTheReadingRangeRoundsLikePrintf) {
  // Multiples of 2^-5 .. 2^-7 sit exactly halfway between 4- and 6-decimal
  // results; walk a stretch of them around typical readings.
  for (int step = 5; step <= 7; ++step) {
    // With step 5 the unit is 0.03125, so i = 1 gives 1550.03125, an exact tie at the fourth
    // decimal. Every sum stays exact in float: the largest, 2175 at step 5, and 1706.25 at step 7
    // need well under 24 significant bits.
    const float unit = std::ldexp(1.0f, -step);
    for (int i = 0; i < 20000; ++i) ExpectSameAsPrintf(1550.0f + unit * static_cast<float>(i));
  }
}

// The last two rows are 20 digits, the most a uint64_t has, which the 24-byte buffer holds.
TEST(FixedFormatTest, UnsignedPadsToMinimumDigits) {
  const struct {
    uint64_t value;
    int minDigits;
    const char* text;
  } rows[] = {{0, 1, "0"},
              {7, 2, "07"},
              {2024, 4, "2024"},
              {99, 4, "0099"},
              {18446744073709551615ull, 1, "18446744073709551615"},
              {10000000000000000000ull, 1, "10000000000000000000"}};
  for (const auto& r : rows) {
    char buffer[24];
    EXPECT_EQ(std::string(buffer, FormatUnsigned(buffer, r.value, r.minDigits)), r.text);
  }
}

// A desktop whose numbers use a decimal comma changes what snprintf writes,
// not what the recorder writes. The locale is built on the fly, as the machine
// may have none installed.
TEST(FixedFormatTest, DecimalCommaLocaleDoesNotChangeTheText) {
  TempDir dir;
  const std::string localeDir = (dir / "de").string();
  const std::string build = "localedef -i de_DE -f UTF-8 " + localeDir + " >/dev/null 2>&1";
  if (std::system(build.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE here";
  // LOCPATH lets setlocale find a locale by path-free name in that folder.
  setenv("LOCPATH", dir.path().c_str(), 1);
  const char* set = std::setlocale(LC_NUMERIC, "de");
  if (set == nullptr) {
    unsetenv("LOCPATH");
    GTEST_SKIP() << "the built locale cannot be loaded";
  }
  // Both texts are taken while the locale is in force; "C" is restored before any check, so a
  // failing expectation cannot leave later tests with a decimal comma.
  const std::string localPrintf = Reference(1550012.75f, kWavelengthDecimals);
  const std::string ours = Ours(1550012.75f, kWavelengthDecimals);
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  EXPECT_EQ(localPrintf, "1550012,7500");  // the locale really took effect
  EXPECT_EQ(ours, "1550012.7500");
}

// The row format's reader: what FormatFixed wrote reads back as the float
// strtod-then-float gives for the same text, for every decimal count.
void ExpectReadsLikeStrtod(const std::string& text) {
  // Starting from a value no case produces means a ParseFixed that never writes the float shows up
  // as a mismatch.
  float ours = -12345.0f;
  const char* end = ParseFixed(text.data(), text.data() + text.size(), ours);
  // The reader must take the whole text, not stop early, before the values are compared.
  ASSERT_EQ(end, text.data() + text.size()) << text;
  const float reference = static_cast<float>(std::strtod(text.c_str(), nullptr));
  // NaN is compared by sign only, as its other payload bits may differ between the two readers.
  if (std::isnan(reference)) {
    EXPECT_TRUE(std::isnan(ours)) << text;
    EXPECT_EQ(std::signbit(ours), std::signbit(reference)) << text;
  } else {
    EXPECT_EQ(std::bit_cast<uint32_t>(ours), std::bit_cast<uint32_t>(reference)) << text;
  }
}

TEST(FixedFormatTest, ReadingBackGivesTheFloatStrtodGives) {
  std::mt19937 rng(20261213);
  std::uniform_int_distribution<uint32_t> bits;
  std::uniform_real_distribution<float> wavelength(1510000.0f, 1575535.0f);
  std::uniform_real_distribution<float> small(-1000.0f, 1000.0f);
  for (int i = 0; i < 100000; ++i) {
    // The decimal count cycles through 1 to kMaxFixedDecimals, so every count the formatter allows
    // is read back.
    const int decimals = 1 + i % kMaxFixedDecimals;
    ExpectReadsLikeStrtod(Ours(std::bit_cast<float>(bits(rng)), decimals));
    ExpectReadsLikeStrtod(Ours(wavelength(rng), kWavelengthDecimals));
    ExpectReadsLikeStrtod(Ours(small(rng), kValueDecimals));
  }
  // These include the largest float written out in full, a value below six-decimal resolution and
  // a 24-digit integer part, where rounding from digits matters most.
  for (const char* text : {"0", "-0", "0.000000", "-0.000000", "inf", "-inf", "nan", "-nan",
                           "1550012.0000", "340282346638528859811704183484516925440.000000",
                           "0.0000001", "123456789012345678901234.5"}) {
    ExpectReadsLikeStrtod(text);
  }
}

TEST(FixedFormatTest, ReadingStopsAtTheNumbersEndAndRefusesWhatIsNone) {
  struct Case {
    const char* text;
    int length;  // of the number read; -1: none
  };
  // Exponents are not read ("1e5" stops after "1"), a leading or trailing point alone is accepted,
  // "nanx" reads "nan", and a leading space, lone sign or lone point gives null.
  const Case cases[] = {{"12.5,3", 4}, {"-7,", 2},  {"1.,", 2},  {".5,", 2}, {"", -1},
                        {"-", -1},     {".", -1},   {"abc", -1}, {",1", -1}, {"-,", -1},
                        {"1e5", 1},    {"inf,", 3}, {"nanx", 3}, {" 1", -1}};
  for (const Case& c : cases) {
    float v = 0;
    const char* first = c.text;
    const char* end = ParseFixed(first, first + std::strlen(first), v);
    if (c.length < 0) {
      EXPECT_EQ(end, nullptr) << c.text;
    } else {
      ASSERT_NE(end, nullptr) << c.text;
      EXPECT_EQ(end - first, c.length) << c.text;
    }
  }
}

}  // namespace
}  // namespace fbg::test
