#include "recording/fixed_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace fbg {
namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr uint64_t kPow10[] = {1ull,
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

// Binary layout of a float.
constexpr int kMantissaBits = 23;
constexpr uint32_t kMantissaMask = (1u << kMantissaBits) - 1;
constexpr uint32_t kExponentMask = 0xFF;
constexpr uint32_t kImplicitBit = 1u << kMantissaBits;
constexpr int kExponentBias = 127 + kMantissaBits;  // value = mantissa * 2^(biased - 150)

// A mantissa (< 2^24) shifted left by up to 39 stays below 2^63; larger floats
// (above about 9.2e18) take the slower exact path of the standard library.
constexpr int kMaxIntegerShift = 63 - (kMantissaBits + 1);

int DigitCount(uint64_t v) {
  // Estimate from the bit width (1233/4096 ~ log10(2)), then correct by one.
  const int t = (std::bit_width(v | 1) * 1233) >> 12;
  return t - (v < kPow10[t]) + 1;
}

// Writes exactly n digits of v (the lowest ones) ending just before end.
void WriteDigitsBackward(char* end, uint64_t v, int n) {
  while (n >= 2) {
    const uint64_t pair = v % 100;
    v /= 100;
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * pair, 2);
    n -= 2;
  }
  if (n == 1) *--end = static_cast<char>('0' + v % 10);
}

char* CopyText(char* out, const char* text) {
  const size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return out + n;
}

template <int kDecimals>
char* FormatPositive(char* out, uint32_t biased, uint32_t fraction, float magnitude) {
  constexpr uint64_t kUnit = kPow10[kDecimals];
  const uint64_t mantissa = biased != 0 ? (fraction | kImplicitBit) : fraction;
  const int exponent = static_cast<int>(biased != 0 ? biased : 1) - kExponentBias;

  if (exponent >= 0) {
    if (exponent > kMaxIntegerShift) {
      // Rare: exact conversion of a huge value by the standard library, which
      // is locale-independent and rounds as printf does.
      return std::to_chars(out, out + kMaxFixedChars, static_cast<double>(magnitude),
                           std::chars_format::fixed, kDecimals)
          .ptr;
    }
    out = FormatUnsigned(out, mantissa << exponent);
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
  out = FormatUnsigned(out, q / kUnit);
  *out++ = '.';
  WriteDigitsBackward(out + kDecimals, q % kUnit, kDecimals);
  return out + kDecimals;
}

}  // namespace

char* FormatUnsigned(char* out, uint64_t value, int minDigits) {
  int n = DigitCount(value);
  if (n < minDigits) n = minDigits;
  WriteDigitsBackward(out + n, value, n);
  return out + n;
}

char* FormatFixed(char* out, float value, int decimals) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const uint32_t biased = (bits >> kMantissaBits) & kExponentMask;
  const uint32_t fraction = bits & kMantissaMask;
  if (biased == kExponentMask) {
    if (fraction != 0) return CopyText(out, negative ? "-nan" : "nan");
    return CopyText(out, negative ? "-inf" : "inf");
  }
  if (negative) *out++ = '-';
  const float magnitude = std::fabs(value);
  switch (decimals) {
    case 1: return FormatPositive<1>(out, biased, fraction, magnitude);
    case 2: return FormatPositive<2>(out, biased, fraction, magnitude);
    case 3: return FormatPositive<3>(out, biased, fraction, magnitude);
    case 4: return FormatPositive<4>(out, biased, fraction, magnitude);
    case 5: return FormatPositive<5>(out, biased, fraction, magnitude);
    case 6: return FormatPositive<6>(out, biased, fraction, magnitude);
    case 7: return FormatPositive<7>(out, biased, fraction, magnitude);
    case 8: return FormatPositive<8>(out, biased, fraction, magnitude);
    default: return FormatPositive<kMaxFixedDecimals>(out, biased, fraction, magnitude);
  }
}

}  // namespace fbg
