/*
 * Opens the change log on its first row and buffers rows into it. Open builds the file name from
 * the clock, publishes the name and path, and writes the header. Append collects bytes that Flush
 * hands to the file in whole lines. Every failure goes through Fail, whose flag stays set and
 * makes later rows be dropped.
 */
#include "monitor/change_log.h"

#include <unistd.h>

#include <array>
#include <cstring>
#include <utility>

namespace fbg {
namespace {

constexpr std::size_t kCurrentDirCapacity = 4096;

}  // namespace

ChangeLog::ChangeLog(MessageSink& sink, std::string directory, LocalClock clock)
    : sink_(sink), directory_(std::move(directory)), clock_(std::move(clock)) {}

ChangeLog::~ChangeLog() { Close(); }

void ChangeLog::Fail() {
  // The exchange makes only the first failure post the status text, however often Fail runs.
  if (!failed_.exchange(true, std::memory_order_acq_rel)) {
    sink_.Post(WindowMessage::StatusText, kChangeLogFailedText);
  }
}

bool ChangeLog::Open() {
  // This is set before any check, so a failed opening is never retried: later rows return early in
  // WriteChangeLogRow.
  opened_once_ = true;
  std::array<char, kChangeLogNameCapacity> name{};
  if (FormatChangeLogName(clock_(), name) == 0) {
    Fail();
    return false;
  }
  std::string folder = directory_;
  if (folder.empty()) {
    std::array<char, kCurrentDirCapacity> cwd{};
    // If getcwd fails, folder stays empty and the bare name is used, which resolves against the
    // current directory.
    if (::getcwd(cwd.data(), cwd.size()) != nullptr) folder = cwd.data();
  }
  std::string path = folder.empty() ? std::string(name.data()) : folder + "/" + name.data();

  if (!file_.Open(path)) {
    Fail();
    return false;
  }
  name_ = name.data();
  path_ = std::move(path);
  // This release pairs with the acquire loads in ChangeLogName and ChangeLogPath, so other threads
  // see name_ and path_ completely written.
  published_.store(true, std::memory_order_release);

  Append(reinterpret_cast<const char*>(kChangeLogHeaderGbk), sizeof kChangeLogHeaderGbk);
  Append(kChangeLogLineEnd.data(), kChangeLogLineEnd.size());
  return !Failed();
}

void ChangeLog::Append(const char* data, std::size_t size) {
  // When the row does not fit in the space left, the buffer is flushed first; if that flush fails,
  // the row is dropped.
  if (used_ + size > buffer_.size() && !Flush()) return;
  std::memcpy(buffer_.data() + used_, data, size);
  used_ += size;
}

bool ChangeLog::Flush() {
  if (used_ == 0) return true;
  // Whole lines only: a full disk leaves no torn row for the next to join.
  const bool ok = file_.WriteWholeLines(buffer_.data(), used_) == used_;
  // The buffer is emptied even after a failed write, so unwritten bytes are discarded and not
  // retried.
  used_ = 0;
  if (!ok) Fail();
  return ok;
}

void ChangeLog::WriteChangeLogRow(int channel, int sensor, float wavelength, bool endOfEvent) {
  if (closed_ || failed_.load(std::memory_order_relaxed)) return;
  if (!file_.IsOpen()) {
    if (opened_once_ || !Open()) return;
  }
  std::array<char, kChangeLogRowCapacity> row;
  const std::size_t n = FormatChangeLogRow(clock_(), channel, sensor, wavelength, row);
  if (n == 0) {
    Fail();
    return;
  }
  Append(row.data(), n);
  if (endOfEvent) Append(kChangeLogLineEnd.data(), kChangeLogLineEnd.size());
}

std::string ChangeLog::ChangeLogName() const {
  return published_.load(std::memory_order_acquire) ? name_ : std::string();
}

std::string ChangeLog::ChangeLogPath() const {
  return published_.load(std::memory_order_acquire) ? path_ : std::string();
}

bool ChangeLog::Close() {
  closed_ = true;
  if (!file_.IsOpen()) return !Failed();
  // After an earlier failure nothing is flushed; the file is only closed.
  const bool flushed = Failed() || Flush();
  const bool closed = file_.Close();
  if (!flushed || !closed) failed_.store(true, std::memory_order_release);
  return !Failed();
}

}  // namespace fbg
