#pragma once
// SIGTERM, SIGHUP and SIGINT (a logout, a shutdown, a closed terminal,
// Ctrl+C) turned into a call on the GUI thread. The handler itself only
// writes the signal's number into a pipe, the one thing a signal handler may
// safely do here; a QSocketNotifier on the pipe's other end calls back from
// the event loop, where the window can be closed properly.
//
// One instance at a time, made and destroyed on the GUI thread after the
// application exists. Destroying it gives the signals their default actions
// back.

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace fbg::station {

class ShutdownSignals final : public QObject {
 public:
  // onSignal gets the signal's number, once per signal received.
  explicit ShutdownSignals(std::function<void(int)> onSignal);
  ~ShutdownSignals() override;
  ShutdownSignals(const ShutdownSignals&) = delete;
  ShutdownSignals& operator=(const ShutdownSignals&) = delete;

  // false: the pipe or a handler could not be set up (the reason was printed
  // on standard error); the signals then keep their default actions.
  bool Installed() const { return installed_; }

 private:
  void Drain();

  std::function<void(int)> onSignal_;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool installed_ = false;
};

// "SIGTERM", "SIGHUP", "SIGINT", or "signal N".
const char* SignalName(int signal);

}  // namespace fbg::station
