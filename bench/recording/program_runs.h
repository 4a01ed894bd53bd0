#pragma once
// The programs a recording benchmark runs against each other (fbg-record,
// fbg-sim): started with their output in a file, and the "name: value"
// figures they report read back from it.

#include <fcntl.h>
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fbg::bench {

// Starts a program with its standard output and error in outPath, on CPU
// cpu when cpu >= 0.
inline pid_t Spawn(const std::vector<std::string>& args, const std::string& outPath, int cpu = -1) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (cpu >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpu, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The "name: value" lines of a program's report.
inline std::map<std::string, double> Figures(const std::string& path) {
  std::map<std::string, double> m;
  std::ifstream f(path);
  for (std::string line; std::getline(f, line);) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    m[line.substr(0, colon)] = std::atof(line.c_str() + colon + 2);
  }
  return m;
}

}  // namespace fbg::bench
