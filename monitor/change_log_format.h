#pragma once
// The bytes of the change log: its file name, header and rows. Pure functions
// into caller-supplied buffers, so the receive worker formats without
// allocating. Numbers always with "." as the decimal point.

#include <cstddef>
#include <span>
#include <string_view>

#include "monitor/local_time.h"

namespace fbg {

// Room for the longest name ("CHANGLOG" + 14 digits + ".log") and its NUL;
// the same size as the name buffer the window reads.
inline constexpr std::size_t kChangeLogNameCapacity = 100;
// Room for the longest row, its line end and a NUL included: eight ints of
// 11 characters, 8 separators, a float of up to 39 digits with sign, point
// and six decimals (47), CR LF.
inline constexpr std::size_t kChangeLogRowCapacity = 160;

// "#时间,通道号,传感器号,波长" in GBK, as earlier readers of these logs expect.
inline constexpr unsigned char kChangeLogHeaderGbk[] = {
    0x23, 0xCA, 0xB1, 0xBC, 0xE4, 0x2C, 0xCD, 0xA8, 0xB5, 0xC0, 0xBA, 0xC5, 0x2C,
    0xB4, 0xAB, 0xB8, 0xD0, 0xC6, 0xF7, 0xBA, 0xC5, 0x2C, 0xB2, 0xA8, 0xB3, 0xA4};

inline constexpr std::string_view kChangeLogLineEnd = "\r\n";

// "CHANGLOG%d%d%d%d%d%d.log" of year, month, day, hour, minute, second, no
// padding: 2024-03-05 09:07:02 gives "CHANGLOG202435972.log". Returns the
// length written (a NUL follows), 0 when out does not hold it.
std::size_t FormatChangeLogName(const LocalTime& t, std::span<char> out);

// "%d-%d-%d %d:%d:%d,%d,%d,%f" + CR LF: time, channel and sensor (0-based
// as given) and the wavelength with six decimals. Returns the length written,
// 0 when out does not hold it.
std::size_t FormatChangeLogRow(const LocalTime& t, int channel, int sensor, float wavelength,
                               std::span<char> out);

}  // namespace fbg
