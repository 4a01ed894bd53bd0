#pragma once
// Where the workers' window messages go when there is no window: status
// texts to the error stream, link opening and device mode changes kept as
// flags for the main loop.
//
// Status lines are limited: a text equal to the previous one is not printed
// again (a serial number repeated frame after frame), and at most
// kStatusLinesPerSecond lines are printed a second; the lines left out are
// counted and their number printed with the next line that goes out (or by
// Finish). A text that carries an error number ("error code:98") gets the
// system's reason added.
//
// Threads: Post from any thread (it never allocates); the Take functions and
// Finish from the main loop.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "core/message_sink.h"

namespace fbg::record {

inline constexpr int kStatusLinesPerSecond = 5;
// Longest status text kept for the comparison with the next one.
inline constexpr size_t kMaxStatusTextBytes = 512;

class ConsoleSink final : public MessageSink {
 public:
  explicit ConsoleSink(std::FILE* err) : err_(err) {}

  void Post(WindowMessage kind, std::string_view text) noexcept override;

  // The device switched mode since the last call (the caller runs ResetLive,
  // as the window does).
  bool TakeModeChanged() { return modeChanged_.exchange(false, std::memory_order_acq_rel); }
  bool LinkOpened() const { return linkOpened_.load(std::memory_order_acquire); }
  // The last non-empty status text, with the system's reason added as printed.
  std::string LastStatus() const;
  // Prints the count of lines left out since the last line printed, if any.
  void Finish();
  // Status lines left out by the rate limit since the start.
  uint64_t SuppressedLines() const;

 private:
  void PrintSuppressed();  // mutex_ held

  std::FILE* err_;
  mutable std::mutex mutex_;
  std::array<char, kMaxStatusTextBytes> last_{};
  size_t lastSize_ = 0;
  std::chrono::steady_clock::time_point windowStart_{};
  int linesInWindow_ = 0;
  uint64_t suppressedPending_ = 0;
  uint64_t suppressedTotal_ = 0;
  std::atomic<bool> modeChanged_{false};
  std::atomic<bool> linkOpened_{false};
};

}  // namespace fbg::record
