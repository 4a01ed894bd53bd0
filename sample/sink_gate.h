#pragma once
// Lets a sink be switched on and off while the sampler runs, and tells its
// owner when the sampler can no longer be inside it: once Done() holds, no
// hand-over is under way and none will pass the gate, so the owner may close
// the file or stop the publisher behind it.
//
// Two ways to close: Close() refuses the next hand-over at once (the sampler
// goes on for other sinks); CloseWhenSamplingEnds() lets every sample through
// until the sampler's run ends (call it before stopping the sampler), so
// that the frames still queued at the stop are handed over too.
//
// Threads: Open, Close, CloseWhenSamplingEnds, IsOpen and Done from any
// thread; Enter, Leave and SamplingEnded from the sampler's thread. Enter
// raises the busy flag before it reads the open flag, and Close lowers the
// open flag before Done reads the busy flag (all seq_cst), so one of the two
// always sees the other.

#include <atomic>
#include <cstdint>

#include "sample/sample_sink.h"

namespace fbg {

class SinkGate {
 public:
  void Open() {
    closeAtEnd_.store(false, std::memory_order_seq_cst);
    open_.store(1, std::memory_order_seq_cst);
  }
  void Close() { open_.store(0, std::memory_order_seq_cst); }
  void CloseWhenSamplingEnds() { closeAtEnd_.store(true, std::memory_order_seq_cst); }
  // The sampler's run ended (SampleSink::SamplingEnded of the gate's sink).
  void SamplingEnded() {
    if (closeAtEnd_.exchange(false, std::memory_order_seq_cst)) Close();
  }

  bool IsOpen() const { return open_.load(std::memory_order_seq_cst) == 1; }
  // 1 while open: for sleeps that end when the gate closes (SleepUntil).
  const std::atomic<int32_t>& OpenFlag() const { return open_; }
  // Closed, and the sampler is not inside: the sink is the owner's alone.
  bool Done() const { return !IsOpen() && !busy_.load(std::memory_order_seq_cst); }

  // true: pass, then Leave(); false: the gate is closed, do nothing.
  bool Enter() noexcept {
    busy_.store(true, std::memory_order_seq_cst);
    if (open_.load(std::memory_order_seq_cst) == 1) return true;
    busy_.store(false, std::memory_order_release);
    return false;
  }
  void Leave() noexcept { busy_.store(false, std::memory_order_release); }

 private:
  std::atomic<int32_t> open_{0};
  std::atomic<bool> busy_{false};
  std::atomic<bool> closeAtEnd_{false};
};

// A sink behind a gate of its own: hands the samples on only while open. For
// a sink that has no gate inside (the publisher) and runs beside others.
class GatedSink final : public SampleSink {
 public:
  explicit GatedSink(SampleSink& inner) : inner_(inner) {}
  SinkGate& Gate() { return gate_; }

  void Sampled(const SampleBatch& batch) override {
    if (!gate_.Enter()) return;
    inner_.Sampled(batch);
    gate_.Leave();
  }
  void SamplingEnded() override { gate_.SamplingEnded(); }

 private:
  SampleSink& inner_;
  SinkGate gate_;
};

}  // namespace fbg
