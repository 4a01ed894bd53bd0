#pragma once
// The inline core of fixed_format.h, kept in the header so that the row
// writer's inner loop inlines it. Not for direct use.

#include <bit>
#include <cstdint>
#include <cstring>

namespace fbg::fixed_detail {

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline constexpr uint64_t kPow10[] = {1ull,
                                      10ull,
                                      100ull,
                                      1000ull,
                                      10000ull,
                                      100000ull,
                                      1000000ull,
                                      10000000ull,
                                      100000000ull,
                                      1000000000ull,
                                      10000000000ull,
                                      100000000000ull,
                                      1000000000000ull,
                                      10000000000000ull,
                                      100000000000000ull,
                                      1000000000000000ull,
                                      10000000000000000ull,
                                      100000000000000000ull,
                                      1000000000000000000ull,
                                      10000000000000000000ull};

// Binary layout of a float: value = mantissa * 2^(biased - kExponentBias).
inline constexpr int kMantissaBits = 23;
inline constexpr uint32_t kMantissaMask = (1u << kMantissaBits) - 1;
inline constexpr uint32_t kExponentMask = 0xFF;
inline constexpr uint32_t kImplicitBit = 1u << kMantissaBits;
inline constexpr int kExponentBias = 127 + kMantissaBits;

// A mantissa (< 2^24) shifted left by up to 39 stays below 2^63; larger floats
// (above about 9.2e18) take the slower exact path of the standard library.
inline constexpr int kMaxIntegerShift = 63 - (kMantissaBits + 1);
inline constexpr uint64_t kEightDigits = 100000000ull;

inline int DigitCount(uint64_t v) {
  // Estimate from the bit width (1233/4096 ~ log10(2)), then correct by one.
  const int t = (std::bit_width(v | 1) * 1233) >> 12;
  return t - (v < kPow10[t]) + 1;
}

// Writes exactly n digits of v (its lowest ones) ending just before end.
// 32-bit arithmetic: the usual numbers here are below 2^32.
inline void WriteDigits32(char* end, uint32_t v, int n) {
  while (n >= 2) {
    const uint32_t pair = v % 100;
    v /= 100;
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * pair, 2);
    n -= 2;
  }
  if (n == 1) *--end = static_cast<char>('0' + v % 10);
}

inline void WriteDigits(char* end, uint64_t v, int n) {
  while (n > 8 && v > 0xFFFFFFFFull) {
    WriteDigits32(end, static_cast<uint32_t>(v % kEightDigits), 8);
    v /= kEightDigits;
    end -= 8;
    n -= 8;
  }
  while (n > 8) {  // leading zeros above a 32-bit value (minimum widths only)
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
    --n;
  }
  WriteDigits32(end, static_cast<uint32_t>(v), n);
}

inline char* WriteUnsigned(char* out, uint64_t value, int minDigits) {
  int n = DigitCount(value);
  if (n < minDigits) n = minDigits;
  WriteDigits(out + n, value, n);
  return out + n;
}

// Huge values (beyond 2^63): exact, locale-independent, printf's rounding.
char* FormatHuge(char* out, float magnitude, int decimals);
char* FormatNonFinite(char* out, bool negative, bool nan);

template <int kDecimals>
inline char* FormatFixed(char* out, float value) {
  constexpr uint64_t kUnit = kPow10[kDecimals];
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const uint32_t biased = (bits >> kMantissaBits) & kExponentMask;
  const uint32_t fraction = bits & kMantissaMask;
  if (biased == kExponentMask) return FormatNonFinite(out, negative, fraction != 0);
  if (negative) *out++ = '-';
  const uint64_t mantissa = biased != 0 ? (fraction | kImplicitBit) : fraction;
  const int exponent = static_cast<int>(biased != 0 ? biased : 1) - kExponentBias;

  if (exponent >= 0) {
    if (exponent > kMaxIntegerShift) {
      return FormatHuge(out, std::bit_cast<float>(bits & ~(1u << 31)), kDecimals);
    }
    out = WriteUnsigned(out, mantissa << exponent, 1);
    *out++ = '.';
    std::memset(out, '0', kDecimals);
    return out + kDecimals;
  }

  // value * 10^d = mantissa * 10^d / 2^shift, rounded half to even on the
  // exact binary value. mantissa * 10^d < 2^24 * 10^9 < 2^54, so a shift of
  // 64 or more leaves less than half a unit: the result is 0.
  const int shift = -exponent;
  const uint64_t scaled = mantissa * kUnit;
  uint64_t q = 0;
  if (shift < 64) {
    q = scaled >> shift;
    const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  }
  out = WriteUnsigned(out, q / kUnit, 1);
  *out++ = '.';
  WriteDigits32(out + kDecimals, static_cast<uint32_t>(q % kUnit), kDecimals);
  return out + kDecimals;
}

}  // namespace fbg::fixed_detail

namespace fbg::fixed_detail {

// Longest run of digits that fits the 64-bit mantissa of the fast path.
inline constexpr int kMaxFastDigits = 19;
// Beyond 2^53 a double no longer holds every integer, so the quotient below
// would round twice.
inline constexpr uint64_t kMaxExactMantissa = uint64_t{1} << 53;

const char* ParseFixedSlow(const char* first, const char* last, float& value);

inline const char* ParseFixed(const char* first, const char* last, float& value) {
  const char* p = first;
  const bool negative = p < last && *p == '-';
  if (negative) ++p;
  uint64_t mantissa = 0;
  int digits = 0;
  const char* start = p;
  while (p < last && static_cast<unsigned>(*p - '0') < 10) {
    mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    ++p;
  }
  digits = static_cast<int>(p - start);
  int decimals = 0;
  if (p < last && *p == '.') {
    const char* fraction = ++p;
    while (p < last && static_cast<unsigned>(*p - '0') < 10) {
      mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
      ++p;
    }
    decimals = static_cast<int>(p - fraction);
    if (digits + decimals == 0) return nullptr;
  } else if (digits == 0) {
    return ParseFixedSlow(first, last, value);  // "inf", "nan" or no number at all
  }
  if (digits + decimals > kMaxFastDigits || mantissa >= kMaxExactMantissa ||
      decimals >= static_cast<int>(sizeof kPow10 / sizeof kPow10[0])) {
    return ParseFixedSlow(first, last, value);
  }
  // Both operands are exact doubles, so the quotient is the double nearest the
  // text, as strtod reads it; the float is then the one strtof-of-strtod gives.
  const double magnitude = static_cast<double>(mantissa) / static_cast<double>(kPow10[decimals]);
  value = static_cast<float>(negative ? -magnitude : magnitude);
  return p;
}

}  // namespace fbg::fixed_detail
