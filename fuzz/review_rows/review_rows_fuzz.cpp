// Any bytes as one line of a recording read back: the row reader stays
// inside the line whatever it holds (the sanitizer watches every read), and
// calls nothing a row that does not end with a row's comma.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "review/row_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto row = std::make_unique<fbg::review::ParsedRow>();
  fbg::review::RowTimeReader times;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (fbg::review::ParseRowLine(line, times, *row) == fbg::review::LineKind::Row) {
    std::string_view body = line;
    if (body.ends_with('\r')) body.remove_suffix(1);
    if (!body.ends_with(',')) std::abort();
  }
  return 0;
}
