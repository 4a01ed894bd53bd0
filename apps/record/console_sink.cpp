/*
 * Turns the workers' window messages into error-stream lines and flags. Post sets the two atomic
 * flags without locking. Status texts go, under mutex_, through a repeat filter on last_ and a
 * one-second window of kStatusLinesPerSecond lines. PrintSuppressed writes the pending count
 * before the next printed line, or at Finish.
 */
#include "apps/record/console_sink.h"

#include <cstdlib>
#include <cstring>

#include "sample/record_file.h"

namespace fbg::record {
namespace {

// The link's texts that end in an error number, in the window's wording.
constexpr std::string_view kErrorNumberMarks[] = {"error code:", "Could not create socket:"};

// The errno at the end of a text after one of the marks, or 0.
int TrailingErrorNumber(std::string_view text) {
  for (std::string_view mark : kErrorNumberMarks) {
    // rfind takes the last mark, and the digits must be the whole rest of the text, 1 to 5 of
    // them. So "error code:98" gives 98, "error code: 98" gives 0, and five digits cannot overflow
    // int.
    const size_t at = text.rfind(mark);
    if (at == std::string_view::npos) continue;
    const std::string_view digits = text.substr(at + mark.size());
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
      continue;
    }
    int e = 0;
    for (char c : digits) e = e * 10 + (c - '0');
    return e;
  }
  return 0;
}

}  // namespace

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
  // last_ is kept, so the same text arriving after a clearing is still not printed again.
  if (text.empty()) return;  // clears the window's field; nothing to print
  std::lock_guard lock(mutex_);
  // Only the first kMaxStatusTextBytes take part, so two long texts that match in them count as a
  // repeat.
  const size_t kept = std::min(text.size(), last_.size());
  if (kept == lastSize_ && std::memcmp(last_.data(), text.data(), kept) == 0) return;
  std::memcpy(last_.data(), text.data(), kept);
  lastSize_ = kept;

  const auto now = std::chrono::steady_clock::now();
  // Windows are fixed: the first line after a full second starts a new one. With 5 lines per
  // window, the sixth line in it is counted instead of printed.
  if (now - windowStart_ >= std::chrono::seconds(1)) {
    windowStart_ = now;
    linesInWindow_ = 0;
  }
  if (linesInWindow_ >= kStatusLinesPerSecond) {
    ++suppressedPending_;
    ++suppressedTotal_;
    return;
  }
  ++linesInWindow_;
  PrintSuppressed();
  const int error = TrailingErrorNumber(text);
  if (error != 0) {
    char reason[256];
    std::fprintf(err_, "status: %.*s (%s)\n", static_cast<int>(text.size()), text.data(),
                 strerror_r(error, reason, sizeof reason));
  } else {
    std::fprintf(err_, "status: %.*s\n", static_cast<int>(text.size()), text.data());
  }
  std::fflush(err_);
}

void ConsoleSink::PrintSuppressed() {
  if (suppressedPending_ == 0) return;
  std::fprintf(err_, "status: (%llu more status lines left out)\n",
               static_cast<unsigned long long>(suppressedPending_));
  suppressedPending_ = 0;
}

void ConsoleSink::Finish() {
  std::lock_guard lock(mutex_);
  PrintSuppressed();
  std::fflush(err_);
}

uint64_t ConsoleSink::SuppressedLines() const {
  std::lock_guard lock(mutex_);
  return suppressedTotal_;
}

std::string ConsoleSink::LastStatus() const {
  std::lock_guard lock(mutex_);
  std::string text(last_.data(), lastSize_);
  if (const int error = TrailingErrorNumber(text); error != 0)
    text += " (" + ErrorText(error) + ")";
  return text;
}

}  // namespace fbg::record
