/*
 * Collects the files of one recorded run from the folder holding a given path. The path's name is
 * read as a rotated file (stem, stamp, optional attempt, optional compression ending) or else as a
 * live ".csv" file, and its stem then picks every sibling that is a rotated file of that stem or
 * that stem's live file. The picked files are sorted closed files first, by stamp and attempt, and
 * the live file last. When the folder cannot be listed or the path's own name is not among the
 * siblings, the path alone is returned.
 */
#include "review/recording_set.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <tuple>

#include "review/byte_stream.h"

namespace fbg::review {
namespace {

namespace fs = std::filesystem;

struct RotatedName {
  std::string stem;
  std::string stamp;  // "YYYYMMDD-hhmmss"
  int attempt = 0;
};

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// name without ".zst"/".gz" at its end.
std::string_view WithoutCompression(std::string_view name) {
  for (std::string_view ending : {".zst", ".gz"}) {
    if (name.ends_with(ending)) return name.substr(0, name.size() - ending.size());
  }
  return name;
}

// "NAME-YYYYMMDD-hhmmss[-N].csv[.zst|.gz]", as the recorder names a closed file.
std::optional<RotatedName> ReadRotatedName(std::string_view name) {
  constexpr std::string_view kCsv = ".csv";
  constexpr size_t kStampChars = 15;  // "YYYYMMDD-hhmmss"
  name = WithoutCompression(name);
  if (!name.ends_with(kCsv)) return std::nullopt;
  name.remove_suffix(kCsv.size());
  RotatedName r;
  // An attempt number after the stamp: "-N", when what is before it is a stamp.
  const size_t dash = name.rfind('-');
  // The dash must leave at least 15 characters before it so the stamp slice below stays in range,
  // and fewer than six digits keep stoi within int. A trailing "-N" that does not follow a stamp
  // stays part of the name and fails the stamp test below.
  if (dash != std::string_view::npos && dash >= kStampChars + 1 &&
      AllDigits(name.substr(dash + 1)) && name.substr(dash + 1).size() < 6) {
    const std::string_view before = name.substr(0, dash);
    const std::string_view stamp = before.substr(before.size() - kStampChars);
    if (stamp[8] == '-' && AllDigits(stamp.substr(0, 8)) && AllDigits(stamp.substr(9))) {
      r.attempt = std::stoi(std::string(name.substr(dash + 1)));
      name = before;
    }
  }
  // Guards the slices that follow; the dash before the stamp is only checked here.
  if (name.size() < kStampChars + 1) return std::nullopt;
  const std::string_view stamp = name.substr(name.size() - kStampChars);
  if (name[name.size() - kStampChars - 1] != '-' || stamp[8] != '-' ||
      !AllDigits(stamp.substr(0, 8)) || !AllDigits(stamp.substr(9))) {
    return std::nullopt;
  }
  r.stamp = std::string(stamp);
  r.stem = std::string(name.substr(0, name.size() - kStampChars - 1));
  return r;
}

struct RunFile {
  bool live = false;  // the file still being written: the newest rows
  std::string stamp;  // "YYYYMMDD-hhmmss" of a closed file
  int attempt = 0;
  std::string path;
};

// "stem.csv", or it compressed after the run.
bool IsLiveFileOf(std::string_view name, std::string_view stem) {
  // The ending must match exactly, so for stem "run" a sibling "run2.csv" leaves "2.csv" and is
  // not taken.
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
  std::string stem;
  if (const auto rotated = ReadRotatedName(name)) {
    stem = rotated->stem;
  } else {
    // The live file: "run.csv" (or compressed after the run, "run.csv.zst").
    const std::string_view plain = WithoutCompression(name);
    // A name not ending in ".csv" cannot be part of a rotated run and is read alone.
    if (!plain.ends_with(".csv")) return std::vector<std::string>{path};
    stem = std::string(plain.substr(0, plain.size() - 4));
  }

  // A bare file name is listed in the working directory, and its siblings keep bare names too.
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::error_code ec;
  std::vector<RunFile> files;
  bool selfFound = false;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string sibling = entry.path().filename().string();
    RunFile f;
    if (const auto rotated = ReadRotatedName(sibling); rotated && rotated->stem == stem) {
      f.stamp = rotated->stamp;
      f.attempt = rotated->attempt;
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
  // false sorts before true, so the live file comes last; fixed-width stamps sort in time order,
  // and path breaks ties such as the same stamp with two compression endings.
  std::sort(files.begin(), files.end(), [](const RunFile& a, const RunFile& b) {
    return std::tie(a.live, a.stamp, a.attempt, a.path) <
           std::tie(b.live, b.stamp, b.attempt, b.path);
  });
  std::vector<std::string> paths;
  for (auto& f : files) paths.push_back(std::move(f.path));
  return paths;
}

}  // namespace fbg::review
