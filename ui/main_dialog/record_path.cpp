#include "ui/main_dialog/record_path.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fbg::ui {

std::string RecordFileFor(std::string_view typed, const RecordTime& start) {
  if (typed.empty()) return {};
  std::error_code error;
  const bool folder =
      typed.back() == '/' || std::filesystem::is_directory(std::filesystem::path(typed), error);
  if (!folder) return std::string(typed);
  char name[64];
  std::snprintf(name, sizeof name, "fbg-%04d%02d%02d-%02d%02d%02d.csv", start.year, start.month,
                start.day, start.hour, start.minute, start.second);
  std::string path(typed);
  if (path.back() != '/') path += '/';
  // A folder named with its "/" may be new; if it cannot be made, opening
  // the file says why.
  std::filesystem::create_directories(std::filesystem::path(path), error);
  return path + name;
}

}  // namespace fbg::ui
