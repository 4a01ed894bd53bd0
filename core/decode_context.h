#pragma once
// What the decoder writes to and reports through, handed down from the
// receive worker.

#include "core/message_sink.h"
#include "core/tables.h"

namespace fbg {

// Told about every peak assigned to a sensor, after the sample was appended to
// the sensor's history row and before the next peak. The jump monitor is one.
// Runs on the receive worker.
class PeakObserver {
 public:
  virtual ~PeakObserver() = default;
  // hasStep: the row held an earlier sample; step = new minus previous (pm).
  virtual void CheckJump(int channel, int sensor, bool hasStep, float step) = 0;
};

struct DecodeContext {
  Tables& tables;
  MessageSink& sink;
  PeakObserver* observer = nullptr;  // may be null
};

}  // namespace fbg
