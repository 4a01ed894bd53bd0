#include "recording/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace fbg {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask
constexpr size_t kErrorTextSize = 256;

}  // namespace

RecordFile::~RecordFile() { Close(); }

RecordFile::RecordFile(RecordFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      lastError_(other.lastError_),
      path_(std::move(other.path_)) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    lastError_ = other.lastError_;
    path_ = std::move(other.path_);
  }
  return *this;
}

bool RecordFile::Open(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kNewFileMode);
  if (fd < 0) {
    lastError_ = errno;
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

bool RecordFile::Write(const char* data, size_t size) {
  if (fd_ < 0) {
    lastError_ = EBADF;
    return false;
  }
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      lastError_ = errno;
      return false;
    }
    if (n == 0) {  // nothing taken and no reason given: treat as a full device
      lastError_ = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool RecordFile::Unlinked() const {
  struct stat st{};
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0;
}

int64_t RecordFile::Size() const {
  struct stat st{};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool RecordFile::Close() {
  if (fd_ < 0) return true;
  // No retry on EINTR: the descriptor is released anyway on Linux.
  const bool ok = ::close(fd_) == 0;
  if (!ok) lastError_ = errno;
  fd_ = -1;
  return ok;
}

std::string ErrorText(int error) {
  char buffer[kErrorTextSize];
  // GNU strerror_r may return a static string instead of filling the buffer.
  return std::string(strerror_r(error, buffer, sizeof buffer));
}

}  // namespace fbg
