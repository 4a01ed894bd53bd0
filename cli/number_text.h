#pragma once
// Numbers as every command line takes them: the whole text and nothing else
// (no spaces, no leading '+'), '.' as the decimal point whatever the locale.
// Range checks and the wording of errors stay with each option.
//
// Thread rules: pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string_view>

namespace fbg::cli {

// A finite decimal or scientific number ("2.5", "1e-3"); nullopt for anything
// else, infinities and NaN included.
std::optional<double> ParseNumber(std::string_view text);

// A decimal integer that fits 64 bits ("-12"); nullopt for anything else.
std::optional<int64_t> ParseInteger(std::string_view text);

}  // namespace fbg::cli
