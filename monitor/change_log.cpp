#include "monitor/change_log.h"

#include <unistd.h>

#include <array>
#include <utility>

namespace fbg {
namespace {

constexpr std::size_t kCurrentDirCapacity = 4096;

}  // namespace

ChangeLog::ChangeLog(MessageSink& sink, std::string directory, LocalClock clock)
    : sink_(sink), directory_(std::move(directory)), clock_(std::move(clock)) {}

ChangeLog::~ChangeLog() { Close(); }

void ChangeLog::Fail() {
  if (!failed_.exchange(true, std::memory_order_acq_rel)) {
    sink_.Post(WindowMessage::StatusText, kChangeLogFailedText);
  }
}

bool ChangeLog::Open() {
  opened_once_ = true;
  std::array<char, kChangeLogNameCapacity> name{};
  if (FormatChangeLogName(clock_(), name) == 0) {
    Fail();
    return false;
  }
  std::string folder = directory_;
  if (folder.empty()) {
    std::array<char, kCurrentDirCapacity> cwd{};
    if (::getcwd(cwd.data(), cwd.size()) != nullptr) folder = cwd.data();
  }
  std::string path = folder.empty() ? std::string(name.data()) : folder + "/" + name.data();

  file_ = std::fopen(path.c_str(), "ab");
  if (file_ == nullptr) {
    Fail();
    return false;
  }
  name_ = name.data();
  path_ = std::move(path);
  published_.store(true, std::memory_order_release);

  const bool ok = std::fwrite(kChangeLogHeaderGbk, 1, sizeof kChangeLogHeaderGbk, file_) ==
                      sizeof kChangeLogHeaderGbk &&
                  std::fwrite(kChangeLogLineEnd.data(), 1, kChangeLogLineEnd.size(), file_) ==
                      kChangeLogLineEnd.size();
  if (!ok) Fail();
  return ok;
}

void ChangeLog::WriteChangeLogRow(int channel, int sensor, float wavelength, bool endOfEvent) {
  if (closed_ || failed_.load(std::memory_order_relaxed)) return;
  if (file_ == nullptr) {
    if (opened_once_ || !Open()) return;
  }
  std::array<char, kChangeLogRowCapacity> row;
  const std::size_t n = FormatChangeLogRow(clock_(), channel, sensor, wavelength, row);
  bool ok = n > 0 && std::fwrite(row.data(), 1, n, file_) == n;
  if (ok && endOfEvent) {
    ok = std::fwrite(kChangeLogLineEnd.data(), 1, kChangeLogLineEnd.size(), file_) ==
         kChangeLogLineEnd.size();
  }
  if (!ok) Fail();
}

std::string ChangeLog::ChangeLogName() const {
  return published_.load(std::memory_order_acquire) ? name_ : std::string();
}

std::string ChangeLog::ChangeLogPath() const {
  return published_.load(std::memory_order_acquire) ? path_ : std::string();
}

bool ChangeLog::Close() {
  closed_ = true;
  if (file_ == nullptr) return !Failed();
  const bool flushed = std::fflush(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!flushed || !closed) failed_.store(true, std::memory_order_release);
  return !Failed();
}

}  // namespace fbg
