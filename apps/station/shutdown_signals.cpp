/*
 * Turns SIGTERM, SIGHUP and SIGINT into calls on the GUI thread through a pipe. The handler writes
 * the signal's number as one byte to the write end. A QSocketNotifier on the read end wakes the
 * event loop, and Drain reads each byte and calls onSignal_. The two ends live in file-scope
 * variables, so one instance at a time can own them. The destructor restores the default actions
 * before it closes the pipe.
 */
#include "apps/station/shutdown_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace fbg::station {

namespace {

constexpr std::array<int, 3> kShutdownSignals = {SIGTERM, SIGHUP, SIGINT};

// The pipe's ends; the handler only reads the write end's number.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;

void OnShutdownSignal(int signal) {
  // write may change errno, and the interrupted code may be in the middle of reading it, so it is
  // put back before returning.
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // A full pipe already holds a signal the window has yet to see: enough.
  if (writeEnd >= 0) {
    const ssize_t written = write(writeEnd, &number, 1);
    static_cast<void>(written);
  }
  errno = savedErrno;
}

void ClosePipe() {
  if (readEnd >= 0) close(readEnd);
  if (writeEnd >= 0) close(writeEnd);
  readEnd = -1;
  writeEnd = -1;
}

}  // namespace

const char* SignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    default:
      return "a signal";
  }
}

ShutdownSignals::ShutdownSignals(std::function<void(int)> onSignal)
    : onSignal_(std::move(onSignal)) {
  int ends[2];
  // Non-blocking, so the handler's write and Drain's reads never wait; close-on-exec, so a program
  // started from here does not inherit the ends.
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(stderr,
                 "fbg-station: no pipe for the signals (%s): they end the program at once\n",
                 std::strerror(errno));
    return;
  }
  readEnd = ends[0];
  writeEnd = ends[1];
  notifier_ = std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &ShutdownSignals::Drain);

  struct sigaction action {};
  action.sa_handler = OnShutdownSignal;
  sigemptyset(&action.sa_mask);
  // Calls the signal interrupts go on, so no part of Qt sees an EINTR.
  action.sa_flags = SA_RESTART;
  for (int signal : kShutdownSignals) {
    if (sigaction(signal, &action, nullptr) != 0) {
      std::fprintf(stderr, "fbg-station: cannot handle %s (%s)\n", SignalName(signal),
                   std::strerror(errno));
      // Signals set up before the failing one keep this handler until the destructor.
      return;
    }
  }
  installed_ = true;
}

ShutdownSignals::~ShutdownSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  // The defaults come back before the pipe closes, so no handler can write to a closed or reused
  // descriptor.
  for (int signal : kShutdownSignals) sigaction(signal, &action, nullptr);
  // The notifier goes before the descriptor it watches is closed.
  notifier_.reset();
  ClosePipe();
}

void ShutdownSignals::Drain() {
  unsigned char number = 0;
  while (read(readEnd, &number, 1) == 1) onSignal_(number);
}

}  // namespace fbg::station
