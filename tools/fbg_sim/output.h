#pragma once
// Where the byte stream goes. The run loop hands every frame (or replayed
// piece) to each output in stream order, then asks it to send what is ready.
// Failures that end the run are thrown as std::runtime_error.
// Thread rules: one thread (the run loop).

#include <cstdint>
#include <span>

namespace fbg::sim {

class Output {
 public:
  virtual ~Output() = default;
  // Takes the next piece of the stream. May keep it until Flush.
  virtual void Write(std::span<const uint8_t> bytes) = 0;
  // Sends what is complete. final: the run ends, send everything kept.
  virtual void Flush(bool final) = 0;
};

}  // namespace fbg::sim
