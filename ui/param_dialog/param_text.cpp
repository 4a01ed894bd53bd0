/*
 * Turns field values into the texts of the parameter page and cuts doubles to integers without the
 * undefined casts of out-of-range values.
 */
#include "ui/param_dialog/param_text.h"

#include <cmath>
#include <limits>

#include "settings/value_format.h"

namespace fbg::ui::param {

namespace {
template <typename Int>
Int CutToward0(double value) {
  // NaN compares false with both ends, so it has to be caught first.
  if (std::isnan(value)) return 0;
  // Both ends as doubles: the upper one rounds up to 2^63 (or 2^31), which is
  // already out of range, hence >=.
  constexpr double kHigh = static_cast<double>(std::numeric_limits<Int>::max());
  constexpr double kLow = static_cast<double>(std::numeric_limits<Int>::min());
  if (value >= kHigh) return std::numeric_limits<Int>::max();
  // The lower end is exact as a double, so only values at or below it clamp; -2.9 falls through
  // and the cast gives -2.
  if (value <= kLow) return std::numeric_limits<Int>::min();
  return static_cast<Int>(value);
}
}  // namespace

int32_t CutToInt32(double value) { return CutToward0<int32_t>(value); }
long CutToLong(double value) { return CutToward0<long>(value); }

std::string FieldText(TextForm form, double value) {
  switch (form) {
    case TextForm::Decimal:
      // A zero shows as an empty field; -0.0 equals 0.0 and is empty too.
      return value == 0.0 ? std::string() : FormatConfigFloat(value);
    case TextForm::WholePm:
    case TextForm::Integer: {
      const long whole = CutToLong(value);
      // WholePm and Integer give the same text; 0.7 cuts to 0 and shows empty.
      return whole == 0 ? std::string() : FormatConfigInt(whole);
    }
    case TextForm::Untouched:
      break;
  }
  return {};
}

}  // namespace fbg::ui::param
