#pragma once
// Qt's X11 platform ends the process with exit(1) when its connection to the
// X server breaks (the server ended, the session's display went away): the
// event loop never returns and no event or signal says so. Handlers
// registered with atexit() still run, on the thread that called exit() (the
// GUI thread, where Qt notices the broken connection) and before the
// objects on main's stack are gone. While a guard lives, such an exit runs
// its action first, so the window can still write what it holds.
//
// One guard at a time, made and destroyed on the GUI thread. An exit() from
// any other thread runs nothing: the window's objects are the GUI thread's.

#include <functional>

namespace fbg::station {

class ExitGuard {
 public:
  explicit ExitGuard(std::function<void()> onExit);
  ~ExitGuard();  // disarms: a normal return from main runs nothing
  ExitGuard(const ExitGuard&) = delete;
  ExitGuard& operator=(const ExitGuard&) = delete;

 private:
  static void RunAtExit();

  std::function<void()> onExit_;
};

}  // namespace fbg::station
