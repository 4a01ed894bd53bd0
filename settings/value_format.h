#pragma once
// How numbers are written into and read from config.ini. Always with "." as
// the decimal point, whatever the desktop's locale: a German desktop must not
// write "1550012,000000".

#include <optional>
#include <string>
#include <string_view>

namespace fbg {

// The number at the start of a value: leading blanks skipped, an optional sign,
// parsing stops at the first character that cannot continue the number.
// nullopt when the text does not begin with a number (it then reads as 0).
std::optional<double> ParseLeadingNumber(std::string_view text);

// The number an edit field's text stands for, as single precision: the
// leading number, 0 when there is none, an infinity beyond the float range.
// Every number taken from an edit field goes through it.
float ReadEditNumber(std::string_view text);

// "%f": six decimals (1510000.000000, -0.000000, 3.000000).
std::string FormatConfigFloat(double value);
// "%ld".
std::string FormatConfigInt(long value);

// The read rules of a stored value (already trimmed). Empty text gives the
// default; text that does not begin with a number gives 0.
float ConfigFloatFromText(std::string_view text, float defaultValue);
// Parsed as a decimal number and cut toward zero (2.9 -> 2, -1.5 -> -1);
// beyond the int range it saturates, NaN gives 0.
int ConfigIntFromText(std::string_view text, int defaultValue);

// Cut toward zero; saturates beyond the int range; NaN gives 0.
int TruncateToInt(double value);

// "CH%d_S%d" with channel + 1 and sensor + 1 (channel and sensor 0-based).
std::string SensorKey(int channel, int sensor);

// The sensor slot (channel * 30 + sensor) of a key that SensorKey makes,
// matched as a lookup would match it: without regard to case, numbers
// exactly as SensorKey writes them (no leading zeros or signs), channel 1..32,
// sensor 1..30. nullopt for any other key.
std::optional<int> SensorSlotOfKey(std::string_view key);

}  // namespace fbg
