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
#include <vector>

namespace fbg::ui {

// The frames of one graph column reduced: their first, lowest, highest and
// last value. lo and hi pass over NaN unless the first value is NaN (then
// they are NaN too); nan tells whether any value is NaN. count 0: the column
// holds no frame of the row (the values are then unset).
struct FrameColumn {
  float first = 0, lo = 0, hi = 0, last = 0;
  int count = 0;
  bool nan = false;
};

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

  // Column k < n holds frames starts[k] .. starts[k + 1] - 1 (starts
  // non-decreasing; frames outside the row count for nothing): its
  // reduction into out[k]. This reads the values and reduces them, with
  // scratch as room; a source that keeps its own per-column minimum and
  // maximum (a recording with a summary) may answer from that instead.
  virtual void ReduceColumns(const int64_t* starts, int n, FrameColumn* out,
                             std::vector<float>& scratch) const;

  int64_t EndFrame() const { return FirstFrame() + Count(); }
  int64_t NewestFrame() const { return EndFrame() - 1; }
};

}  // namespace fbg::ui
