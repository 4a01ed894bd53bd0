#include "apps/station/open_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "review/recording_set.h"

namespace fbg::station {
namespace {

// The same file however it is named (a relative name, "./", a link).
std::string SameFileName(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : canonical.string();
}

}  // namespace

Result<std::string> RunToOpen(const std::vector<std::string>& files) {
  if (files.empty()) return Fail("--open: no file given");
  auto run = review::FindRunFiles(files.front());
  if (!run) return Fail("--open: " + run.Reason());
  std::vector<std::string> names;
  for (const std::string& f : *run) names.push_back(SameFileName(f));
  for (size_t i = 1; i < files.size(); ++i) {
    auto own = review::FindRunFiles(files[i]);
    if (!own) return Fail("--open: " + own.Reason());
    if (std::find(names.begin(), names.end(), SameFileName(files[i])) == names.end()) {
      return Fail("--open: " + files[i] + " is not of the run of " + files.front() +
                  ": the files given must be one recording and its rotated files");
    }
  }
  // Rows are read again from the files while they are shown: a name that
  // no longer depends on the working folder (the program may change it).
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(files.front(), ec);
  return ec ? files.front() : absolute.string();
}

}  // namespace fbg::station
