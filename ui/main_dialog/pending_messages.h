#pragma once
// Worker messages waiting for the window, at most one of each kind. A message
// of a kind that is still waiting replaces the waiting one's text instead of
// queueing behind it: the window acts on the latest state once, so no input
// rate can queue more work (or memory) than one handling of each kind.
//
// Threads: Put from any thread, Take on the window thread; one mutex, held
// only to swap a text.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/message_sink.h"

namespace fbg::ui {

class PendingMessages {
 public:
  static constexpr int kKinds = 3;

  // Stores text as the waiting message of its kind. True when none of that
  // kind was waiting: the caller then posts one event for the kind. False
  // when the text merely replaced a waiting one (counted in Merged()).
  bool Put(WindowMessage kind, std::string_view text);

  // The waiting message of the kind, removed; nullopt when none waits (an
  // event whose message was already taken).
  std::optional<std::string> Take(WindowMessage kind);

  // Messages that replaced a waiting one since construction.
  uint64_t Merged() const;

 private:
  struct Slot {
    bool waiting = false;
    std::string text;
  };
  static int Index(WindowMessage kind) { return static_cast<int>(kind); }

  mutable std::mutex mutex_;
  std::array<Slot, kKinds> slots_;
  uint64_t merged_ = 0;
};

}  // namespace fbg::ui
