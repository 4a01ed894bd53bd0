/*
 * Runs the operator's alarm program once for each raised or cleared alarm event, on a thread of
 * its own. AlarmEventHappened only queues the event in waiting_ and wakes the thread. Run starts
 * queued events through Spawn while fewer than kMaxRunning are running. Reap is called on every
 * pass: it collects ended runs, kills overdue ones and counts each outcome in counts_. waiting_
 * and counts_ are shared under mutex_, and Finish returns only once the queue is empty and every
 * run has ended.
 */
#include "apps/record/alarm_exec.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "core/thread_name.h"
#include "monitor/alarm_log.h"
#include "sample/record_file.h"

extern char** environ;

namespace fbg::record {
namespace {

// How often the runner looks at its programs while some run.
constexpr auto kReapPeriod = std::chrono::milliseconds(10);

std::string Variable(const char* name, std::string_view value) {
  return std::string(name) + "=" + std::string(value);
}

std::string Number(float v) {
  char buf[32];
  return std::string(buf, FormatAlarmNumber(v, buf));
}

}  // namespace

AlarmExecRunner::AlarmExecRunner(std::string program, std::chrono::milliseconds timeout,
                                 std::FILE* err)
    : program_(std::move(program)), timeout_(timeout), err_(err) {}

AlarmExecRunner::~AlarmExecRunner() { Finish(); }

void AlarmExecRunner::Start() {
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void AlarmExecRunner::AlarmEventHappened(const AlarmEvent& event) {
  if (event.state == AlarmState::Event) return;  // jumps have their change log
  {
    std::lock_guard lock(mutex_);
    // With kMaxWaiting events already queued, a new one is only counted, so a burst cannot grow
    // the queue without end.
    if (waiting_.size() >= kMaxWaiting) {
      ++counts_.skipped;
      return;
    }
    waiting_.push_back(event);
  }
  wake_.notify_all();
}

void AlarmExecRunner::Finish() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  wake_.notify_all();
  thread_.join();
}

AlarmExecRunner::Counts AlarmExecRunner::GetCounts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

void AlarmExecRunner::Run(std::stop_token stop) {
  NameThisThread(kAlarmExecThreadName);
  for (;;) {
    Reap();
    AlarmEvent next;
    bool have = false;
    {
      std::unique_lock lock(mutex_);
      // The order of these cases matters. A free slot takes the next event first, so stop ends the
      // loop only after the queue and all runs are done. When idle, the thread sleeps until an
      // event or stop arrives; otherwise it polls every kReapPeriod so Reap sees ended or overdue
      // runs.
      if (running_.size() < static_cast<std::size_t>(kMaxRunning) && !waiting_.empty()) {
        next = waiting_.front();
        waiting_.pop_front();
        have = true;
      } else if (stop.stop_requested() && waiting_.empty() && running_.empty()) {
        return;
      } else if (running_.empty() && waiting_.empty()) {
        wake_.wait(lock, stop, [&] { return !waiting_.empty(); });
        continue;
      } else {
        // The always-false predicate makes this a full kReapPeriod sleep that a notification does
        // not cut short.
        wake_.wait_for(lock, kReapPeriod, [] { return false; });
        continue;
      }
    }
    if (have) Spawn(next);
  }
}

void AlarmExecRunner::Spawn(const AlarmEvent& e) {
  char time[40];
  std::vector<std::string> vars;
  // Inherited FBG_ALARM_ variables are dropped, so only this event's values reach the program.
  for (char** v = environ; v != nullptr && *v != nullptr; ++v) {
    if (std::strncmp(*v, "FBG_ALARM_", 10) != 0) vars.emplace_back(*v);
  }
  vars.push_back(
      Variable("FBG_ALARM_TIME", std::string(time, FormatAlarmLocalTime(e.timeNs, time))));
  // Numbers are shown from 1: channel 0 becomes FBG_ALARM_CHANNEL=1.
  vars.push_back(Variable("FBG_ALARM_CHANNEL", std::to_string(e.channel + 1)));
  vars.push_back(Variable("FBG_ALARM_SENSOR", std::to_string(e.sensor + 1)));
  vars.push_back(Variable("FBG_ALARM_LEVEL", AlarmLevelName(e.level)));
  vars.push_back(Variable("FBG_ALARM_STATE", AlarmStateName(e.state)));
  vars.push_back(Variable("FBG_ALARM_VALUE", Number(e.value)));
  vars.push_back(Variable("FBG_ALARM_LIMIT", Number(e.limit)));
  std::vector<char*> envp;
  // envp points into vars, which must stay unchanged until posix_spawnp returns.
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = program_;
  char* argv[] = {program.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own, so that a timeout kills what the program started too.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 gives a new group whose id is the child's pid, which Reap's kill(-pid) relies on.
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  // rc is the error number returned by posix_spawnp, not -1 with errno.
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv, envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  std::lock_guard lock(mutex_);
  if (rc != 0) {
    ++counts_.failed;
    std::fprintf(err_, "fbg-record: the alarm program cannot be started: %s: %s\n",
                 program_.c_str(), ErrorText(rc).c_str());
    return;
  }
  ++counts_.started;
  running_.push_back(Running{pid, std::chrono::steady_clock::now()});
}

void AlarmExecRunner::Reap() {
  const auto now = std::chrono::steady_clock::now();
  for (auto it = running_.begin(); it != running_.end();) {
    int status = 0;
    // 0 means still running and the pid means it ended; any other result drops the entry without
    // counting it.
    pid_t done = ::waitpid(it->pid, &status, WNOHANG);
    if (done == 0 && now - it->started >= timeout_) {
      ::kill(-it->pid, SIGKILL);
      done = ::waitpid(it->pid, &status, 0);
      std::lock_guard lock(mutex_);
      ++counts_.killed;
      std::fprintf(err_, "fbg-record: the alarm program %s was killed after %.0f s\n",
                   program_.c_str(), std::chrono::duration<double>(timeout_).count());
      it = running_.erase(it);
      continue;
    }
    if (done == 0) {
      ++it;
      continue;
    }
    if (done == it->pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      std::lock_guard lock(mutex_);
      ++counts_.failed;
      if (WIFEXITED(status)) {
        std::fprintf(err_, "fbg-record: the alarm program %s failed with exit status %d\n",
                     program_.c_str(), WEXITSTATUS(status));
      } else if (WIFSIGNALED(status)) {
        std::fprintf(err_, "fbg-record: the alarm program %s ended by signal %s\n",
                     program_.c_str(), strsignal(WTERMSIG(status)));
      }
    }
    it = running_.erase(it);
  }
}

}  // namespace fbg::record
