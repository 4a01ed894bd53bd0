#pragma once
// Fixed-point text of single-precision readings, written the way the C
// library's "%.Nf" writes a float promoted to double, byte for byte, but
// many times faster and always with "." as the decimal point whatever the
// desktop's locale. The recording writer formats up to 1,920 numbers per row
// at rates of thousands of rows per second, which is why this is not snprintf.
//
// Pure functions; any thread.

#include <cstdint>

#include "sample/fixed_format_detail.h"

namespace fbg {

// Decimals of the recorded readings: wavelength "%.4f", physical value "%f".
inline constexpr int kWavelengthDecimals = 4;
inline constexpr int kValueDecimals = 6;
inline constexpr int kMaxFixedDecimals = 9;

// A float is below 2^128, so its integer part has at most 39 digits.
inline constexpr int kMaxFloatIntegerDigits = 39;
// Longest text FormatFixed writes: sign, integer part, point, decimals.
inline constexpr int kMaxFixedChars = 1 + kMaxFloatIntegerDigits + 1 + kMaxFixedDecimals;

// Writes value with `decimals` digits after the point (1..kMaxFixedDecimals;
// any other count writes kMaxFixedDecimals) exactly as
// snprintf("%.*f", decimals, (double)value) does in the "C" locale: the exact
// binary value rounded half to even, a '-' for every negative value including
// -0 and those that round to zero, "inf"/"-inf"/"nan"/"-nan" for the
// non-finite ones. out must have room for kMaxFixedChars. Returns the end.
char* FormatFixed(char* out, float value, int decimals);

// The two formats of a recorded row, inlined: "%.4f" and "%f".
inline char* FormatWavelength(char* out, float value) {
  return fixed_detail::FormatFixed<kWavelengthDecimals>(out, value);
}
inline char* FormatValue(char* out, float value) {
  return fixed_detail::FormatFixed<kValueDecimals>(out, value);
}

// Writes the decimal digits of value, at least minDigits (up to 20) of them
// with leading zeros, as "%0*u" does. out needs room for 20 characters.
// Returns the end.
inline char* FormatUnsigned(char* out, uint64_t value, int minDigits = 1) {
  return fixed_detail::WriteUnsigned(out, value, minDigits);
}

// Reads back one number as FormatFixed writes it (and the "0" of a missing
// reading): an optional '-', digits, an optional '.' and digits, or
// "inf"/"nan" with an optional '-'; "." is the decimal point whatever the
// locale. The float is the one (float)strtod gives for the text. Returns the
// end of the number, or nullptr when first does not start with one (value
// untouched). Stops at the first character that is not part of the number;
// the caller checks what follows (the row's comma).
inline const char* ParseFixed(const char* first, const char* last, float& value) {
  return fixed_detail::ParseFixed(first, last, value);
}

}  // namespace fbg
