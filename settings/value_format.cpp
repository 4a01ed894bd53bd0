/*
 * Converts between config text and numbers. ParseLeadingNumber reads a number at the front of the
 * text and ignores what follows. The float and int readers return the caller's default only for
 * empty text and 0 for text that holds no number. Floats are written in fixed notation with six
 * decimals, and SensorKey and SensorSlotOfKey map a channel and sensor to "CH<c+1>_S<s+1>" and
 * back.
 */
#include "settings/value_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/limits.h"

namespace fbg {
namespace {

// Enough for "%f" of the largest double (309 digits, sign, point, six decimals).
constexpr std::size_t kFloatTextCapacity = 400;
constexpr int kFloatDecimals = 6;

// Unlike the ini reader's version, this one includes '\n'.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// from_chars leaves the value alone on overflow or underflow, where the C
// runtime gives infinity or zero; tell the two apart by the exponent's sign.
double OutOfRangeValue(std::string_view matched, bool negative) {
  // "1e400" gives infinity, "-1e-400" gives -0.0 and "1e+400" gives infinity, judged from the text
  // from_chars matched.
  const std::size_t e = matched.find_first_of("eE");
  const bool tiny = e != std::string_view::npos && e + 1 < matched.size() && matched[e + 1] == '-';
  const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  return negative ? -magnitude : magnitude;
}

}  // namespace

std::optional<double> ParseLeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  // from_chars takes no '+', so it is skipped here; "+-5" is refused because from_chars would then
  // accept the '-'.
  if (i < text.size() && text[i] == '+') {
    ++i;
    if (i < text.size() && text[i] == '-') return std::nullopt;
  }
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  double value = 0.0;
  const std::from_chars_result r = std::from_chars(first, last, value, std::chars_format::general);
  // "abc" or only blanks give nullopt; "12abc" gives 12.
  if (r.ec == std::errc::invalid_argument) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    return OutOfRangeValue(std::string_view(first, static_cast<std::size_t>(r.ptr - first)),
                           *first == '-');
  }
  return value;
}

std::string FormatConfigFloat(double value) {
  // 3 gives "3.000000".
  std::array<char, kFloatTextCapacity> buf;
  const std::to_chars_result r = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                               std::chars_format::fixed, kFloatDecimals);
  return std::string(buf.data(), r.ptr);
}

std::string FormatConfigInt(long value) {
  // Room for a sign and every digit of the largest long.
  std::array<char, std::numeric_limits<long>::digits10 + 3> buf;
  const std::to_chars_result r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  return std::string(buf.data(), r.ptr);
}

float ConfigFloatFromText(std::string_view text, float defaultValue) {
  // "" gives the default, but "abc" gives 0.0f, not the default.
  if (text.empty()) return defaultValue;
  const std::optional<double> v = ParseLeadingNumber(text);
  if (!v) return 0.0f;
  // Converting a double beyond the float range is undefined; the C runtime
  // gives infinity there.
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  // 1e300 gives +infinity rather than an undefined narrowing.
  if (*v > kFloatMax) return std::numeric_limits<float>::infinity();
  if (*v < -kFloatMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(*v);
}

// NaN gives 0, values past the int range saturate, and others are cut toward zero: -2.7 gives -2.
int TruncateToInt(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kMax = std::numeric_limits<int>::max();
  constexpr double kMin = std::numeric_limits<int>::min();
  if (value >= kMax) return std::numeric_limits<int>::max();
  if (value <= kMin) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

int ConfigIntFromText(std::string_view text, int defaultValue) {
  if (text.empty()) return defaultValue;
  const std::optional<double> v = ParseLeadingNumber(text);
  return v ? TruncateToInt(*v) : 0;
}

// Zero-based in, one-based out: SensorKey(0, 0) is "CH1_S1".
std::string SensorKey(int channel, int sensor) {
  std::string key = "CH";
  key += std::to_string(channel + 1);
  key += "_S";
  key += std::to_string(sensor + 1);
  return key;
}

namespace {

// A positive decimal number without leading zeros at the front of text, at
// most maxValue; advances text past it.
std::optional<int> TakeNumber(std::string_view& text, int maxValue) {
  // Bailing out as soon as value passes maxValue keeps the int from overflowing: with maxValue 32,
  // "33" fails at its second digit.
  std::size_t n = 0;
  int value = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
    value = value * 10 + (text[n] - '0');
    if (value > maxValue) return std::nullopt;
    ++n;
  }
  // n is checked first so text[0] exists; a leading zero ("01", or "0" itself) is refused, so
  // numbers start at 1.
  if (n == 0 || text[0] == '0') return std::nullopt;
  text.remove_prefix(n);
  return value;
}

bool TakePrefix(std::string_view& text, char upper, char lower) {
  if (text.empty() || (text[0] != upper && text[0] != lower)) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

// Letters match in either case, so "ch3_s10" gives SensorIndex(2, 9); anything after the sensor
// number gives nullopt.
std::optional<int> SensorSlotOfKey(std::string_view key) {
  if (!TakePrefix(key, 'C', 'c') || !TakePrefix(key, 'H', 'h')) return std::nullopt;
  const std::optional<int> channel = TakeNumber(key, kChannelCount);
  if (!channel || !TakePrefix(key, '_', '_') || !TakePrefix(key, 'S', 's')) return std::nullopt;
  const std::optional<int> sensor = TakeNumber(key, kSensorsPerChannel);
  if (!sensor || !key.empty()) return std::nullopt;
  return SensorIndex(*channel - 1, *sensor - 1);
}

// Unlike ConfigFloatFromText there is no default: empty text gives 0.
float ReadEditNumber(std::string_view text) {
  const std::optional<double> number = ParseLeadingNumber(text);
  if (!number) return 0.0f;
  const double v = *number;
  // Narrowing a double beyond the float range is undefined; the runtime's own
  // conversion gives an infinity there.
  if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

}  // namespace fbg
