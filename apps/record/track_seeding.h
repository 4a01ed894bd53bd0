#pragma once
// --match track without a window: tracking picks the sensor whose last
// wavelength is nearest, so it assigns nothing until sensors hold one. The
// window's operator seeds it by matching with wavelength windows first and
// ticking tracking once every sensor shows a wavelength; this does the same.
//
// Threads: Pass from the recorder's main loop only; the flags it sets are
// read by the receive worker (relaxed atomics).

#include "core/tables.h"

namespace fbg::record {

class TrackSeeding {
 public:
  // Starts (again) with window matching and tracking off: at the start and
  // after every reset of the live tables.
  void Restart(Tables& tables);

  // Switches tracking on once a frame has been decoded since Restart and every
  // present sensor holds a wavelength in its history. true once tracking is on.
  bool Pass(Tables& tables);

  bool Tracking() const { return tracking_; }

 private:
  bool tracking_ = false;
  uint64_t framesAtRestart_ = 0;
};

}  // namespace fbg::record
