#pragma once
// A row of samples numbered by frame: what the graph's curves are drawn
// from. Sample k of a source is the value of frame FirstFrame() + k, and
// frames carry receive times. The live history serves it (HistorySource),
// and so can anything else that keeps a row of frames, such as a recording
// read back from its file: the live strip and the zoomed view read only this.
// Plain C++: a source needs no display.
//
// Threads: whoever reads the source; a source over live data reads it
// without a lock, as the graph does.

#include <cstdint>
#include <optional>

namespace fbg::ui {

class SampleSource {
 public:
  virtual ~SampleSource() = default;

  // The frame of sample 0, and how many samples follow it, one frame apart.
  virtual int64_t FirstFrame() const = 0;
  virtual int Count() const = 0;
  // The values of frames from .. to - 1 (all within the row) into out.
  virtual void Read(int64_t from, int64_t to, float* out) const = 0;
  // The receive time of a frame of the row in CLOCK_REALTIME ns; empty where
  // none is known.
  virtual std::optional<int64_t> TimeOf(int64_t frame) const = 0;

  int64_t EndFrame() const { return FirstFrame() + Count(); }
  int64_t NewestFrame() const { return EndFrame() - 1; }
};

}  // namespace fbg::ui
