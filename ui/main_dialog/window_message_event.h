#pragma once
// A worker's message on its way to the main dialog: posted from any thread,
// handled on the GUI thread in posting order. The event carries only the
// kind: the text waits in the dialog's PendingMessages, where a later message
// of the same kind replaces it, so at most one event per kind is queued.

#include <QEvent>

#include "core/message_sink.h"

namespace fbg::ui {

class WindowMessageEvent final : public QEvent {
 public:
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 101);

  explicit WindowMessageEvent(WindowMessage kind) : QEvent(kType), kind_(kind) {}

  WindowMessage Kind() const { return kind_; }

 private:
  WindowMessage kind_;
};

}  // namespace fbg::ui
