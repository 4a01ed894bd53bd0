/*
 * Keeps every message posted through the MessageSink interface in a mutex-guarded list, in posting
 * order, so tests can assert on it from any thread.
 */
#pragma once
// A message sink that keeps every posted message, for assertions.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/message_sink.h"

namespace fbg::test {

class RecordingSink final : public MessageSink {
 public:
  struct Message {
    WindowMessage kind;
    std::string text;
    // Defaulted equality compares kind and text, so a test can compare whole message vectors.
    bool operator==(const Message&) const = default;
  };

  void Post(WindowMessage kind, std::string_view text) noexcept override {
    std::lock_guard lock(mutex_);
    messages_.push_back({kind, std::string(text)});
  }

  std::vector<Message> Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  // Filters a copy taken by Messages(), so the lock is not held while filtering.
  std::vector<std::string> StatusTexts() const {
    std::vector<std::string> out;
    for (const Message& m : Messages()) {
      if (m.kind == WindowMessage::StatusText) out.push_back(m.text);
    }
    return out;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
};

}  // namespace fbg::test
