/*
 * Reads the password as the first line of a file the user names. The file is opened without
 * blocking, refused unless fstat shows a regular file of at most kMaxPasswordFileBytes, and read
 * up to one byte past that limit, after which the stack buffer is zeroed. Every failure goes
 * through one prefix that carries only a reason, never the path.
 */
#include "publish/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace fbg {

Result<std::string> ReadPasswordFile(const std::string& path) {
  const auto refuse = [](const std::string& why) {
    return Fail("the password file cannot be used: " + why);
  };
  // Non-blocking, so that a FIFO of this name cannot hold the caller in open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return refuse(std::strerror(errno));
  struct stat st {};
  // The checks run in order (status, folder, other non-regular file, size) and the first that
  // holds gives the reason; nullptr means the file may be read.
  const char* refused = ::fstat(fd, &st) != 0 ? "its status cannot be read"
                        : S_ISDIR(st.st_mode) ? "it is a folder"
                        : !S_ISREG(st.st_mode)
                            ? "it is not a regular file (a FIFO, device or socket)"
                        : static_cast<std::size_t>(st.st_size) > kMaxPasswordFileBytes
                            ? "it is larger than 4 KiB (the password is its first line)"
                            : nullptr;
  std::string bytes;
  int readError = 0;
  if (refused == nullptr) {
    // One byte more than allowed tells a file that grew since fstat.
    std::array<char, kMaxPasswordFileBytes + 1> buffer{};
    std::size_t have = 0;
    while (have < buffer.size()) {
      const ssize_t n = ::read(fd, buffer.data() + have, buffer.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        readError = errno;
        break;
      }
      if (n == 0) break;
      have += static_cast<std::size_t>(n);
    }
    // A file that grew past 4096 bytes after fstat fills all 4097 bytes of the buffer and is
    // refused here as too large.
    if (have > kMaxPasswordFileBytes)
      refused = "it is larger than 4 KiB (the password is its first line)";
    bytes.assign(buffer.data(), have);
    std::memset(buffer.data(), 0, buffer.size());
  }
  ::close(fd);
  // The descriptor is already closed on every path; a refusal is reported ahead of a read error.
  if (refused != nullptr) return refuse(refused);
  if (readError != 0) return refuse(std::strerror(readError));
  // When there is no '\n', find gives npos and substr keeps the whole text, so a file without a
  // line end is all password; an empty file gives an empty password, and a trailing '\r' from a
  // CRLF file is dropped.
  const std::size_t end = bytes.find('\n');
  std::string line = bytes.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace fbg
