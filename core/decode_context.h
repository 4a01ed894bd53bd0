#pragma once
// What the decoder writes to and reports through, handed down from the
// receive worker.

#include <span>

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
  // Whether CheckJump may do anything at present. Asked once for each
  // channel of a frame: while it says no, that channel's peaks make no call.
  virtual bool Watching() const { return true; }
};

// Told after every frame cut from the stream and decoded, when the tables
// hold that frame's readings and before the next frame is decoded. The
// sampler of an every-frame run is one. Runs on the receive worker: it must
// neither block nor allocate.
class FrameObserver {
 public:
  virtual ~FrameObserver() = default;
  virtual void FrameDecoded() noexcept = 0;
};

struct DecodeContext {
  Tables& tables;
  MessageSink& sink;
  PeakObserver* observer = nullptr;  // may be null
  // Told in this order; may be empty. The list outlives the context.
  std::span<FrameObserver* const> frameObservers = {};
};

}  // namespace fbg
