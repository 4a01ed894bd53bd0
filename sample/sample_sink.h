#pragma once
// A consumer of the sampler's samples (the CSV writer, the publisher, next
// the alarm events). The sampler hands every sample it takes to each of its
// sinks, in order, on its own thread: one sample at a time when it samples by
// clock, the frames queued since the last hand-over when it samples every
// frame. A sink must not keep a reference to a sample after the call.
//
// Threads: Sampled and SamplingEnded run on the sampler's thread, one call at
// a time. A sink that is switched on and off while the sampler runs guards
// itself (SinkGate).

#include <cstdint>

#include "sample/frame_queue.h"
#include "sample/record_sample.h"

namespace fbg {

// Samples handed over together, oldest first: one sample, or the first
// Size() samples ready in a FrameQueue.
class SampleBatch {
 public:
  explicit SampleBatch(const RecordSample& one) : one_(&one), size_(1) {}
  SampleBatch(const FrameQueue& queue, uint32_t size) : queue_(&queue), size_(size) {}

  uint32_t Size() const { return size_; }
  const RecordSample& operator[](uint32_t i) const { return queue_ ? queue_->At(i) : *one_; }

 private:
  const RecordSample* one_ = nullptr;
  const FrameQueue* queue_ = nullptr;
  uint32_t size_ = 0;
};

class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // The samples taken since the last call. Must return soon and never wait
  // for another thread: the next sample waits for it.
  virtual void Sampled(const SampleBatch& batch) = 0;
  // The sampler's run ended: no sample follows until it starts again.
  virtual void SamplingEnded() {}
};

}  // namespace fbg
