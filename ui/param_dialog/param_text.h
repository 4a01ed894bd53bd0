#pragma once
// Texts of the parameter fields and the numbers read back from them. Always
// "." as the decimal point, whatever the desktop's locale, so a page filled on
// a German desktop reads back the same numbers. Pure functions, any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/param_dialog/param_columns.h"

namespace fbg::ui::param {

// The text a field of the given form shows for value: "%f" (six decimals),
// "%ld" of the value cut toward zero, or "%ld"; empty when the value (for
// WholePm: the cut value) is 0. Untouched gives an empty text.
std::string FieldText(TextForm form, double value);

// Cut toward zero without overflow: NaN gives 0, values beyond the range stop
// at its ends (a plain cast is undefined there).
int32_t CutToInt32(double value);
long CutToLong(double value);

}  // namespace fbg::ui::param
