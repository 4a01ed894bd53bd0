#pragma once
// The names of this process's threads as the system shows them
// (/proc/self/task/*/comm), for tests that check a thread is named.

#include <dirent.h>

#include <fstream>
#include <string>
#include <vector>

namespace fbg::test {

inline std::vector<std::string> ThreadNames() {
  std::vector<std::string> names;
  DIR* d = ::opendir("/proc/self/task");
  if (d == nullptr) return names;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name)) names.push_back(name);
  }
  ::closedir(d);
  return names;
}

inline bool ThreadNamed(const std::string& name) {
  for (const std::string& n : ThreadNames()) {
    if (n == name) return true;
  }
  return false;
}

}  // namespace fbg::test
