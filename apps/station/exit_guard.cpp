#include "apps/station/exit_guard.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace fbg::station {

namespace {

std::atomic<ExitGuard*> armedGuard{nullptr};
// Read by whichever thread calls exit().
std::atomic<std::thread::id> guardThread;
bool handlerRegistered = false;

}  // namespace

ExitGuard::ExitGuard(std::function<void()> onExit) : onExit_(std::move(onExit)) {
  guardThread.store(std::this_thread::get_id());
  // atexit() handlers cannot be taken back: one for the whole process, which
  // does nothing while no guard is armed.
  if (!handlerRegistered) {
    if (std::atexit(&ExitGuard::RunAtExit) != 0) {
      std::fprintf(stderr, "fbg-station: cannot register the exit handler\n");
      return;
    }
    handlerRegistered = true;
  }
  armedGuard.store(this);
}

ExitGuard::~ExitGuard() { armedGuard.store(nullptr); }

void ExitGuard::RunAtExit() {
  if (std::this_thread::get_id() != guardThread.load()) return;
  // Taken first: the action runs once.
  ExitGuard* guard = armedGuard.exchange(nullptr);
  if (guard != nullptr) guard->onExit_();
}

}  // namespace fbg::station
