/*
 * Sends systemd state changes through sd_notify; the watchdog is fed only when systemd enabled one
 * for this service.
 */
#include "apps/record/service_notify.h"

#include <systemd/sd-daemon.h>

namespace fbg::record {

ServiceNotifier::ServiceNotifier() {
  uint64_t usec = 0;
  if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
    // Half the watchdog period leaves a margin: WatchdogSec=10 s gives usec 10000000 and a feed at
    // most every 5 s.
    feedInterval_ = std::chrono::microseconds(usec / 2);
  }
}

void ServiceNotifier::Ready() { sd_notify(0, "READY=1\nSTATUS=recording"); }

void ServiceNotifier::Alive() {
  if (feedInterval_.count() == 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastFed_ < feedInterval_) return;
  lastFed_ = now;
  sd_notify(0, "WATCHDOG=1");
}

void ServiceNotifier::Status(const std::string& text) { sd_notify(0, ("STATUS=" + text).c_str()); }

void ServiceNotifier::Stopping() { sd_notify(0, "STOPPING=1"); }

}  // namespace fbg::record
