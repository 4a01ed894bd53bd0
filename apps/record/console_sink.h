#pragma once
// Where the workers' window messages go when there is no window: status
// texts to the error stream (a text repeated frame after frame, such as a
// serial number, only when it changes), link opening and device mode changes
// kept as flags for the main loop.
//
// Threads: Post from any thread; the Take functions from the main loop.

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "core/message_sink.h"

namespace fbg::record {

class ConsoleSink final : public MessageSink {
 public:
  explicit ConsoleSink(std::FILE* err) : err_(err) {}

  void Post(WindowMessage kind, std::string_view text) noexcept override;

  // The device switched mode since the last call (the caller runs ResetLive,
  // as the window does).
  bool TakeModeChanged() { return modeChanged_.exchange(false, std::memory_order_acq_rel); }
  bool LinkOpened() const { return linkOpened_.load(std::memory_order_acquire); }
  // The last non-empty status text.
  std::string LastStatus() const;

 private:
  std::FILE* err_;
  mutable std::mutex mutex_;
  std::string last_;
  std::atomic<bool> modeChanged_{false};
  std::atomic<bool> linkOpened_{false};
};

}  // namespace fbg::record
