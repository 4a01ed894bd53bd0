#pragma once
// Tells systemd how the recorder is doing when it runs as a service
// (Type=notify): ready once the link is open and recording has started,
// the watchdog fed while frames are decoded (a logger that receives nothing
// is restarted after WatchdogSec), stopping at the end. Outside systemd
// every call does nothing.
//
// Threads: one (the recorder's main loop).

#include <chrono>
#include <cstdint>
#include <string>

namespace fbg::record {

class ServiceNotifier {
 public:
  ServiceNotifier();
  void Ready();
  // Call while data flow; feeds the watchdog at most every half period.
  void Alive();
  void Stopping();
  // The status text systemctl shows (STATUS=), e.g. the raised alarms.
  void Status(const std::string& text);

 private:
  std::chrono::steady_clock::duration feedInterval_{};  // 0: no watchdog
  std::chrono::steady_clock::time_point lastFed_{};
};

}  // namespace fbg::record
