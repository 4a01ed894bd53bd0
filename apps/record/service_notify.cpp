#include "apps/record/service_notify.h"

#ifdef FBG_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

namespace fbg::record {

ServiceNotifier::ServiceNotifier() {
#ifdef FBG_HAVE_SYSTEMD
  uint64_t usec = 0;
  if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
    feedInterval_ = std::chrono::microseconds(usec / 2);
  }
#endif
}

void ServiceNotifier::Ready() {
#ifdef FBG_HAVE_SYSTEMD
  sd_notify(0, "READY=1\nSTATUS=recording");
#endif
}

void ServiceNotifier::Alive() {
  if (feedInterval_.count() == 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastFed_ < feedInterval_) return;
  lastFed_ = now;
#ifdef FBG_HAVE_SYSTEMD
  sd_notify(0, "WATCHDOG=1");
#endif
}

void ServiceNotifier::Stopping() {
#ifdef FBG_HAVE_SYSTEMD
  sd_notify(0, "STOPPING=1");
#endif
}

}  // namespace fbg::record
