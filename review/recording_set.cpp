#include "review/recording_set.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string_view>
#include <tuple>

#include "review/byte_stream.h"

namespace fbg::review {
namespace {

namespace fs = std::filesystem;

// NAME-YYYYMMDD-hhmmss[-N].csv[.zst|.gz]: the stem, stamp, attempt, ending.
const std::regex& RotatedName() {
  static const std::regex name(R"(^(.*)-(\d{8}-\d{6})(?:-(\d+))?(\.csv)(\.zst|\.gz)?$)");
  return name;
}

struct RunFile {
  bool live = false;  // the file still being written: the newest rows
  std::string stamp;  // "YYYYMMDD-hhmmss" of a closed file
  int attempt = 0;
  std::string path;
};

// "stem.csv", or it compressed after the run.
bool IsLiveFileOf(std::string_view name, std::string_view stem) {
  if (!name.starts_with(stem)) return false;
  const std::string_view ending = name.substr(stem.size());
  return ending == ".csv" || ending == ".csv.zst" || ending == ".csv.gz";
}

}  // namespace

Result<std::vector<std::string>> FindRunFiles(const std::string& path) {
  const auto size = FileSizeOf(path);  // says why path itself cannot be read
  if (!size) return size.GetProblem();

  const fs::path file(path);
  const std::string name = file.filename().string();
  std::smatch m;
  std::string stem;
  if (std::regex_match(name, m, RotatedName())) {
    stem = m[1].str();
  } else {
    // The live file: "run.csv" (or compressed after the run, "run.csv.zst").
    static const std::regex live(R"(^(.*)\.csv(\.zst|\.gz)?$)");
    if (!std::regex_match(name, m, live)) return std::vector<std::string>{path};
    stem = m[1].str();
  }

  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::error_code ec;
  std::vector<RunFile> files;
  bool selfFound = false;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string sibling = entry.path().filename().string();
    RunFile f;
    if (std::regex_match(sibling, m, RotatedName()) && m[1].str() == stem) {
      f.stamp = m[2].str();
      f.attempt = m[3].matched ? std::stoi(m[3].str()) : 0;
    } else if (IsLiveFileOf(sibling, stem)) {
      f.live = true;
    } else {
      continue;
    }
    f.path = file.has_parent_path() ? (folder / sibling).string() : sibling;
    selfFound |= sibling == name;
    files.push_back(std::move(f));
  }
  if (ec || !selfFound) return std::vector<std::string>{path};
  std::sort(files.begin(), files.end(), [](const RunFile& a, const RunFile& b) {
    return std::tie(a.live, a.stamp, a.attempt, a.path) <
           std::tie(b.live, b.stamp, b.attempt, b.path);
  });
  std::vector<std::string> paths;
  for (auto& f : files) paths.push_back(std::move(f.path));
  return paths;
}

}  // namespace fbg::review
