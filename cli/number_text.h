#pragma once
// Numbers as every command line takes them: the whole text and nothing else
// (no spaces, no leading '+'), '.' as the decimal point whatever the locale.
// Range checks and the wording of an option's error stay with each option;
// the reason here says only what the text is not.
//
// Thread rules: pure functions; any thread.

#include <cstdint>
#include <string_view>

#include "core/result.h"

namespace fbg::cli {

// A finite decimal or scientific number ("2.5", "1e-3"); fails for anything
// else, infinities and NaN included ("'abc' is not a number").
Result<double> ParseNumber(std::string_view text);

// A decimal integer that fits 64 bits ("-12"); fails for anything else
// ("'2.5' is not a whole number").
Result<int64_t> ParseInteger(std::string_view text);

}  // namespace fbg::cli
