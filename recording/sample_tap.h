#pragma once
// A second consumer of the recorder's samples (the publisher): handed every
// sample the recorder takes, in order, on the thread that takes it (the
// sampler, or the writer of an every-frame recording). It must return at
// once: copy the sample into a queue of its own and never wait.

#include "recording/record_row.h"

namespace fbg {

class SampleTap {
 public:
  virtual ~SampleTap() = default;
  virtual void Sampled(const RecordSample& sample) noexcept = 0;
};

}  // namespace fbg
