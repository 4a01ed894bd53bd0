/*
 * Holds the out-of-line parts of fixed-point formatting and parsing, which the header's inline
 * fast paths reach only rarely. These are huge magnitudes, non-finite values, "inf"/"nan" text and
 * long digit runs. It also provides a runtime-decimals entry point that dispatches to the
 * compile-time template.
 */
#include "sample/fixed_format.h"

#include <charconv>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace fbg {
namespace fixed_detail {

// Called only for magnitudes above 2^63, with the sign already written. to_chars with a precision
// gives the exact value rounded as printf does.
char* FormatHuge(char* out, float magnitude, int decimals) {
  return std::to_chars(out, out + kMaxFixedChars, static_cast<double>(magnitude),
                       std::chars_format::fixed, decimals)
      .ptr;
}

// Writes no terminating NUL; the returned end pointer marks the text.
char* FormatNonFinite(char* out, bool negative, bool nan) {
  const char* text = nan ? (negative ? "-nan" : "nan") : (negative ? "-inf" : "inf");
  const size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return out + n;
}

const char* ParseFixedSlow(const char* first, const char* last, float& value) {
  const char* p = first;
  const bool negative = p < last && *p == '-';
  if (negative) ++p;
  // The sign has already been skipped here, so "-inf" and "-nan" match as well.
  for (const char* word : {"inf", "nan"}) {
    const size_t n = std::strlen(word);
    if (static_cast<size_t>(last - p) >= n && std::memcmp(p, word, n) == 0) {
      const float special = word[0] == 'i' ? std::numeric_limits<float>::infinity()
                                           : std::numeric_limits<float>::quiet_NaN();
      value = negative ? -special : special;
      return p + n;
    }
  }
  // Long digit runs: the standard library's exact reading. It takes no
  // exponent here, as the rows never have one.
  double exact = 0;
  // This restarts at first, so a leading '-' is handled by from_chars. On failure, nullptr is
  // returned and value is left untouched.
  const auto r = std::from_chars(first, last, exact, std::chars_format::fixed);
  if (r.ec != std::errc()) return nullptr;
  // Going through a double, then to float, rounds the same way as (float)strtod.
  value = static_cast<float>(exact);
  return r.ptr;
}

}  // namespace fixed_detail

char* FormatFixed(char* out, float value, int decimals) {
  using fixed_detail::FormatFixed;
  // Each case instantiates the template with a fixed unit. Any other count, including 0, negatives
  // and 9 or more, writes 9 decimals; for example, decimals 0 writes 1.5f as "1.500000000".
  switch (decimals) {
    case 1:
      return FormatFixed<1>(out, value);
    case 2:
      return FormatFixed<2>(out, value);
    case 3:
      return FormatFixed<3>(out, value);
    case 4:
      return FormatFixed<4>(out, value);
    case 5:
      return FormatFixed<5>(out, value);
    case 6:
      return FormatFixed<6>(out, value);
    case 7:
      return FormatFixed<7>(out, value);
    case 8:
      return FormatFixed<8>(out, value);
    default:
      return FormatFixed<kMaxFixedDecimals>(out, value);
  }
}

}  // namespace fbg
