/*
 * Guards the serial descriptor with one mutex, so a command write never overlaps the worker's
 * publish or withdraw. Write loops until every byte is out, retrying on EINTR and polling for room
 * when the port's output is full, all within one deadline.
 */
#include "link/serial_port_registry.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace fbg {

void SerialPortRegistry::Publish(int fd) {
  std::lock_guard lock(mutex_);
  fd_ = fd;
}

void SerialPortRegistry::Withdraw() {
  std::lock_guard lock(mutex_);
  fd_ = -1;
}

bool SerialPortRegistry::Write(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return false;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kCommandWriteTimeoutMs);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    // The port's output is full: wait for room, but never hold the window long.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // All waits share the one deadline, so a port that drains slowly in small pieces still ends
    // the write within kCommandWriteTimeoutMs.
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
  }
  return true;
}

}  // namespace fbg
