#include "apps/record/console_sink.h"

namespace fbg::record {

void ConsoleSink::Post(WindowMessage kind, std::string_view text) noexcept {
  switch (kind) {
    case WindowMessage::LinkOpened:
      linkOpened_.store(true, std::memory_order_release);
      return;
    case WindowMessage::ModeChanged:
      modeChanged_.store(true, std::memory_order_release);
      return;
    case WindowMessage::StatusText:
      break;
  }
  if (text.empty()) return;  // clears the window's field; nothing to print
  try {
    std::lock_guard lock(mutex_);
    if (text == last_) return;
    last_.assign(text);
    std::fprintf(err_, "status: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(err_);
  } catch (...) {
    // Post must not throw; a lost status line is not worth a worker.
  }
}

std::string ConsoleSink::LastStatus() const {
  std::lock_guard lock(mutex_);
  return last_;
}

}  // namespace fbg::record
