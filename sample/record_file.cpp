#include "sample/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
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

Status RecordFile::Open(const std::string& path) {
  Close();
  // Non-blocking, so a FIFO that nobody reads fails at once (ENXIO) instead
  // of holding the program in open; writes block again as usual.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, kNewFileMode);
  if (fd < 0) {
    lastError_ = errno;
    return Fail(path + ": " + ErrorText(lastError_));
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    lastError_ = errno;
    ::close(fd);
    return Fail(path + ": " + ErrorText(lastError_));
  }
  fd_ = fd;
  path_ = path;
  return Done();
}

bool RecordFile::Write(const char* data, size_t size) { return WriteAll(data, size) == size; }

size_t RecordFile::WriteAll(const char* data, size_t size) {
  if (fd_ < 0) {
    lastError_ = EBADF;
    return 0;
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      lastError_ = errno;
      return done;
    }
    if (n == 0) {  // nothing taken and no reason given: treat as a full device
      lastError_ = ENOSPC;
      return done;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

size_t RecordFile::WriteWholeLines(const char* data, size_t size) {
  const size_t done = WriteAll(data, size);
  if (done == size || done == 0) return done;
  size_t whole = done;
  while (whole > 0 && data[whole - 1] != '\n') --whole;
  // The descriptor appends, so its offset is the file's end, just after
  // the partial line.
  const off_t end = ::lseek(fd_, 0, SEEK_CUR);
  const int error = lastError_;
  if (end >= 0 && ::ftruncate(fd_, end - static_cast<off_t>(done - whole)) == 0) return whole;
  // The torn line could not be removed: it stays, and so counts as written.
  lastError_ = error;
  return done;
}

bool RecordFile::Unlinked() const {
  struct stat st {};
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0;
}

int64_t RecordFile::Size() const {
  struct stat st {};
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

bool CreateParentFolders(const std::string& path, int* error) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (!ec) return true;
  *error = ec.value();
  return false;
}

std::string ErrorText(int error) {
  char buffer[kErrorTextSize];
  // GNU strerror_r may return a static string instead of filling the buffer.
  return std::string(strerror_r(error, buffer, sizeof buffer));
}

}  // namespace fbg
