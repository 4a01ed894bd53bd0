#pragma once
// How code without a window reports to the window. Workers and window-thread
// operations post a message; the window shows it later, in posting order, on
// its own thread. Readings never travel this way: they go through the tables.

#include <string_view>

namespace fbg {

enum class WindowMessage {
  StatusText,   // text for the status field; "" clears it
  LinkOpened,   // the receive worker has opened the link; text is empty
  ModeChanged,  // the device switched mode; text is "ResetWL" or "ResetOS"
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Called from any thread. The sink copies the text before returning; the
  // caller keeps no ownership hand-over. Must not throw or block for long.
  virtual void Post(WindowMessage kind, std::string_view text) noexcept = 0;
};

// A sink that drops everything, for callers that have no window.
class NullMessageSink final : public MessageSink {
 public:
  void Post(WindowMessage, std::string_view) noexcept override {}
};

}  // namespace fbg
