/*
 * Creates a unique temporary folder with mkdtemp and makes it the current directory; the
 * destructor goes back to the directory saved before creation and deletes the folder unless it is
 * being kept. ReadWholeFile returns a file's raw bytes.
 */
#include "tests/e2e/work_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/e2e/e2e_failures.h"

namespace fbg::e2e {

WorkDir::WorkDir(const std::string& prefix) : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp overwrites the trailing XXXXXX in place, so it needs a writable, null-terminated copy
  // of the pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    throw StepFailed("cannot create a working folder from " + pattern);
  }
  path_ = buffer.data();
  std::error_code ec;
  std::filesystem::current_path(path_, ec);
  if (ec) throw StepFailed("cannot enter " + path_.string() + ": " + ec.message());
}

WorkDir::~WorkDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  // The error_code overloads keep the destructor from throwing.
  if (!keep_) std::filesystem::remove_all(path_, ec);
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace fbg::e2e
