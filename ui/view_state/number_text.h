#pragma once
// Number texts for the fields, list cells and range edits. Always "." as the
// decimal point: Qt adopts the desktop's locale, and a comma would make the
// numbers unreadable for the range edits and for anyone copying the cells.
// Pure functions, any thread.

#include <QString>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace fbg::ui {

// Room for any double in fixed notation with a few decimals ("%.4f" of 3.4e38
// has 39 digits before the point).
inline constexpr int kNumberTextCapacity = 64;

struct NumberText {
  char text[kNumberTextCapacity];
  int size = 0;
  std::string_view View() const { return {text, static_cast<size_t>(size)}; }
  QString ToQString() const { return QString::fromLatin1(text, size); }
  std::string ToString() const { return std::string(View()); }
};

// "%.<decimals>f" of v; "inf", "-inf", "nan" for non-finite values.
inline NumberText FixedText(double v, int decimals) {
  NumberText t;
  const auto r =
      std::to_chars(t.text, t.text + kNumberTextCapacity, v, std::chars_format::fixed, decimals);
  t.size = r.ec == std::errc() ? static_cast<int>(r.ptr - t.text) : 0;
  return t;
}

// Truncation toward zero that never overflows: NaN gives 0 and values beyond
// the int range stop at its ends (a plain cast is undefined there).
inline int32_t TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// "%d" of v truncated toward zero.
inline NumberText IntegerText(double v) {
  NumberText t;
  const auto r = std::to_chars(t.text, t.text + kNumberTextCapacity, TruncToInt(v));
  t.size = static_cast<int>(r.ptr - t.text);
  return t;
}

// "%d" of an integer.
inline NumberText IntText(int64_t v) {
  NumberText t;
  const auto r = std::to_chars(t.text, t.text + kNumberTextCapacity, v);
  t.size = static_cast<int>(r.ptr - t.text);
  return t;
}

// List cells that show a decimal: empty when the value is exactly 0.
inline NumberText DecimalOrEmptyText(double v, int decimals) {
  if (v == 0.0) return NumberText{};
  return FixedText(v, decimals);
}

// "%02X" of a status code (upper-case hex, at least two digits).
inline NumberText HexStatusText(int code) {
  NumberText t;
  const uint32_t u = static_cast<uint32_t>(code);
  auto r = std::to_chars(t.text, t.text + kNumberTextCapacity, u, 16);
  int n = static_cast<int>(r.ptr - t.text);
  for (int i = 0; i < n; ++i) {
    if (t.text[i] >= 'a' && t.text[i] <= 'f') t.text[i] = static_cast<char>(t.text[i] - 'a' + 'A');
  }
  if (n == 1) {
    t.text[1] = t.text[0];
    t.text[0] = '0';
    n = 2;
  }
  t.size = n;
  return t;
}

}  // namespace fbg::ui
