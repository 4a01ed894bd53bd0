#include "sample/fixed_format.h"

#include <charconv>
#include <cstring>

namespace fbg {
namespace fixed_detail {

char* FormatHuge(char* out, float magnitude, int decimals) {
  return std::to_chars(out, out + kMaxFixedChars, static_cast<double>(magnitude),
                       std::chars_format::fixed, decimals)
      .ptr;
}

char* FormatNonFinite(char* out, bool negative, bool nan) {
  const char* text = nan ? (negative ? "-nan" : "nan") : (negative ? "-inf" : "inf");
  const size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return out + n;
}

}  // namespace fixed_detail

char* FormatFixed(char* out, float value, int decimals) {
  using fixed_detail::FormatFixed;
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
