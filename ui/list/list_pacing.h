#pragma once
// How often the readings list is rewritten. The refresh pass runs about 60
// times a second for the graph, but nobody reads a number that changes 60
// times a second, and rewriting and repainting a full list of changing
// values costs more than the rest of the window's pass. So the list takes
// the tables at most kListPassesPerSecond times a second; a pass that was
// skipped is made up at the first refresh pass after it is due, data or not,
// so the list always ends up showing the newest values.
//
// Threads: window thread only. Pure logic on the times it is given.

#include <chrono>

namespace fbg::ui {

inline constexpr int kListPassesPerSecond = 10;
inline constexpr std::chrono::milliseconds kListPassInterval{1000 / kListPassesPerSecond};

class ListPacing {
 public:
  using Clock = std::chrono::steady_clock;

  // Called by every refresh pass. wanted: the pass would update the list
  // (data arrived, or refreshing regardless of data). True when the list pass
  // is to run now: wanted or owed, and kListPassInterval since the last one.
  bool Due(Clock::time_point now, bool wanted) {
    owed_ = owed_ || wanted;
    if (!owed_ || (ran_ && now - last_ < kListPassInterval)) return false;
    ran_ = true;
    last_ = now;
    owed_ = false;
    return true;
  }

  // The operator changed what the list shows (rows, layout, channels, a held
  // display released): the next wanted list pass runs at once.
  void Hurry() { ran_ = false; }

  // A wanted list pass was skipped and not yet made up.
  bool Owed() const { return owed_; }
  // The owed pass was made up outside the refresh passes (the link closing).
  void Ran(Clock::time_point now) {
    ran_ = true;
    last_ = now;
    owed_ = false;
  }

 private:
  bool ran_ = false;   // a list pass ran at last_
  bool owed_ = false;  // a wanted list pass was skipped since
  Clock::time_point last_{};
};

}  // namespace fbg::ui
