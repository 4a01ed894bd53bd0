#pragma once
// Runs the device simulator as a child process for end-to-end tests. The
// child is always bounded by its own --duration/--frames; the destructor ends
// it (SIGTERM, then SIGKILL) if it is still running.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fbg::test {

class SimProcess {
 public:
  // Starts `path args...` with its output sent to outputFile.
  SimProcess(const std::string& path, const std::vector<std::string>& args,
             const std::string& outputFile) {
    std::vector<std::string> all{path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~SimProcess() {
    if (pid_ > 0 && !Wait(std::chrono::milliseconds(0))) {
      ::kill(pid_, SIGTERM);
      if (!Wait(std::chrono::seconds(2))) {
        ::kill(pid_, SIGKILL);
        Wait(std::chrono::seconds(2));
      }
    }
  }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool started() const { return pid_ > 0; }

  // Waits up to limit for the child to end; true when it has (exit code kept).
  bool Wait(std::chrono::milliseconds limit) {
    if (exited_) return true;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (true) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
      }
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  int exitCode() const { return exitCode_; }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitCode_ = -1;
};

}  // namespace fbg::test
