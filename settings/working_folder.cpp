/*
 * Turns the menu start flag and the environment into a data folder path, creates that path with
 * mode 0700, and makes it the current folder. EnterMenuWorkingFolder reads the three environment
 * variables and asks MenuWorkingFolder for the path. Only when that path is not empty does it pass
 * it to EnterWorkingFolder, which runs MakeFolders and then chdir. A failure reports the folder
 * and the system's message for the error, and stops before chdir.
 */
#include "settings/working_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace fbg {

namespace {

constexpr mode_t kPrivateFolderMode = 0700;

bool Set(const char* value) { return value != nullptr && *value != '\0'; }

// mkdir -p: every missing folder on the way, private to the user.
bool MakeFolders(const std::string& folder, int& error) {
  // Each prefix ends before a '/' after the first character, so "/a/b" tries "/a" and then, on the
  // npos round, the whole "/a/b"; starting the search at 1 keeps the root from giving an empty
  // prefix.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    // EEXIST is passed over; a plain file of that name also gives EEXIST, and the stat check below
    // catches it as ENOTDIR.
    if (!part.empty() && mkdir(part.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
      error = errno;
      return false;
    }
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = ENOTDIR;
    return false;
  }
  return true;
}

}  // namespace

std::string MenuWorkingFolder(const char* fromMenu, const char* xdgDataHome, const char* home) {
  // Only the exact text "1" counts as a menu start; any other value, empty or unset, keeps the
  // start folder.
  if (!Set(fromMenu) || std::string_view(fromMenu) != "1") return {};
  if (Set(xdgDataHome) && xdgDataHome[0] == '/') {
    return std::string(xdgDataHome) + "/" + kDataFolderName;
  }
  if (!Set(home)) return {};
  return std::string(home) + "/.local/share/" + kDataFolderName;
}

bool EnterWorkingFolder(const std::string& folder, std::string& error) {
  int code = 0;
  if (!MakeFolders(folder, code)) {
    error = folder + ": " + std::strerror(code);
    return false;
  }
  if (chdir(folder.c_str()) != 0) {
    error = folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool EnterMenuWorkingFolder(std::string& error) {
  const std::string folder = MenuWorkingFolder(std::getenv(kFromMenuVariable),
                                               std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  // An empty path means staying in the start folder, which counts as success.
  if (folder.empty()) return true;
  return EnterWorkingFolder(folder, error);
}

}  // namespace fbg
