/*
 * Keeps one slot per message kind under a mutex: Put overwrites the slot's text and reports
 * whether an event must be posted, and Take empties the slot.
 */
#include "ui/main_dialog/pending_messages.h"

#include <utility>

namespace fbg::ui {

bool PendingMessages::Put(WindowMessage kind, std::string_view text) {
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[Index(kind)];
  slot.text.assign(text);
  // A second Put before the Take only replaces the text, so the caller posts no extra event.
  if (slot.waiting) {
    ++merged_;
    return false;
  }
  slot.waiting = true;
  return true;
}

std::optional<std::string> PendingMessages::Take(WindowMessage kind) {
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[Index(kind)];
  if (!slot.waiting) return std::nullopt;
  slot.waiting = false;
  // Swapped out, so the slot keeps no capacity from a long text.
  std::string text;
  text.swap(slot.text);
  return text;
}

uint64_t PendingMessages::Merged() const {
  std::lock_guard lock(mutex_);
  return merged_;
}

}  // namespace fbg::ui
