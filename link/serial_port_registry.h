#pragma once
// Lets the window thread write a device command to the serial port that the
// receive worker owns, without ever touching a closed descriptor: the worker
// publishes the descriptor after opening and withdraws it before closing, both
// under the lock that a command write holds. The worker's reads take no lock.

#include <mutex>
#include <string_view>

namespace fbg {

class SerialPortRegistry {
 public:
  // Receive worker: the port is open (fd >= 0) / about to be closed.
  void Publish(int fd);
  void Withdraw();

  // Window thread: writes bytes to the published port, waiting at most
  // kCommandWriteTimeoutMs for room. Returns false when no port is published;
  // a write that fails or times out still returns true (it reached the port,
  // the result is not checked).
  bool Write(std::string_view bytes);

  static constexpr int kCommandWriteTimeoutMs = 100;

 private:
  std::mutex mutex_;
  int fd_ = -1;
};

}  // namespace fbg
