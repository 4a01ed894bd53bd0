/*
 * Tests for the change-log formatters. File names and rows are written into fixed-capacity char
 * arrays, each call returns the length it wrote, and a call writes nothing and returns 0 when the
 * buffer is too small. Date and time fields are printed without zero padding, wavelengths with six
 * decimals, and each row ends in CRLF.
 */
#include "monitor/change_log_format.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace fbg {
namespace {

TEST(ChangeLogFormat, NamesWithoutPadding) {
  struct Row {
    LocalTime t;
    const char* name;
  } rows[] = {
      {{2024, 3, 5, 9, 7, 2}, "CHANGLOG202435972.log"},
      {{2024, 11, 25, 14, 30, 59}, "CHANGLOG20241125143059.log"},
      {{2026, 1, 1, 0, 0, 0}, "CHANGLOG202611000.log"},
  };
  for (const Row& r : rows) {
    std::array<char, kChangeLogNameCapacity> buf;
    const std::size_t n = FormatChangeLogName(r.t, buf);
    EXPECT_EQ(std::string(buf.data(), n), r.name);
    // A NUL follows the returned length, so the capacity leaves room for it.
    EXPECT_EQ(buf[n], '\0');
  }
}

TEST(ChangeLogFormat, Rows) {
  struct Row {
    LocalTime t;
    int channel, sensor;
    float wavelength;
    const char* text;
  } rows[] = {
      {{2024, 3, 5, 9, 7, 2}, 0, 4, 1550012.0f, "2024-3-5 9:7:2,0,4,1550012.000000\r\n"},
      {{2024, 11, 25, 14, 30, 59},
       31,
       29,
       1551020.25f,
       "2024-11-25 14:30:59,31,29,1551020.250000\r\n"},
      {{2024, 1, 1, 0, 0, 0}, 0, 0, 0.0f, "2024-1-1 0:0:0,0,0,0.000000\r\n"},
      {{2024, 1, 1, 0, 0, 0}, 0, 0, -1.5f, "2024-1-1 0:0:0,0,0,-1.500000\r\n"},
  };
  for (const Row& r : rows) {
    std::array<char, kChangeLogRowCapacity> buf;
    const std::size_t n = FormatChangeLogRow(r.t, r.channel, r.sensor, r.wavelength, buf);
    EXPECT_EQ(std::string(buf.data(), n), r.text);
  }
}

TEST(ChangeLogFormat, TooSmallABufferWritesNothing) {
  std::array<char, 10> small;
  EXPECT_EQ(FormatChangeLogName({2024, 3, 5, 9, 7, 2}, small), 0u);
  EXPECT_EQ(FormatChangeLogRow({2024, 3, 5, 9, 7, 2}, 0, 4, 1550012.0f, small), 0u);
  // The widest row still fits: every field at its largest.
  std::array<char, kChangeLogRowCapacity> buf;
  // Each integer field is -2147483647 (11 characters), and -3.4e38f prints as 39 integer digits
  // plus six decimals, so this row bounds the longest row kChangeLogRowCapacity must hold.
  EXPECT_GT(FormatChangeLogRow(
                {-2147483647, -2147483647, -2147483647, -2147483647, -2147483647, -2147483647},
                -2147483647, -2147483647, -3.4e38f, buf),
            0u);
}

TEST(ChangeLogFormat, HeaderIsTheGbkOfTheCaption) {
  // The header is a byte array with no terminator, so sizeof gives its whole length.
  const std::string header(reinterpret_cast<const char*>(kChangeLogHeaderGbk),
                           sizeof kChangeLogHeaderGbk);
  EXPECT_EQ(header.front(), '#');
  EXPECT_EQ(header.size(), 26u);  // '#', three commas and eleven two-byte characters
  EXPECT_EQ(header.substr(1, 4), "\xCA\xB1\xBC\xE4");  // 时间
}

}  // namespace
}  // namespace fbg
