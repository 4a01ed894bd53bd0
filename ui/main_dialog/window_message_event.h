#pragma once
// A worker's message on its way to the main dialog: posted from any thread,
// handled on the GUI thread in posting order. The event owns its text, so the
// text is released exactly once, also when the event is never delivered
// (Qt deletes pending events with their receiver).

#include <QEvent>
#include <QString>

#include "core/message_sink.h"

namespace fbg::ui {

class WindowMessageEvent final : public QEvent {
 public:
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 101);

  WindowMessageEvent(WindowMessage kind, QString text)
      : QEvent(kType), kind_(kind), text_(std::move(text)) {}

  WindowMessage Kind() const { return kind_; }
  const QString& Text() const { return text_; }

 private:
  WindowMessage kind_;
  QString text_;
};

}  // namespace fbg::ui
