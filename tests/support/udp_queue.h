#pragma once
// Waits until a local UDP socket has read every datagram queued for it, as
// the kernel's table of UDP sockets (/proc/net/udp, rx_queue) shows. Tests
// stop a receiver only once it has taken what was sent to it, however slowly
// it runs (a sanitizer build on a busy machine): a fixed pause is either too
// long everywhere or too short there.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace fbg::test {

// The bytes queued for the UDP socket bound to port; -1 when there is none.
inline long UdpReceiveQueueBytes(int port) {
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    unsigned localPort = 0;
    unsigned long txQueue = 0;
    unsigned long rxQueue = 0;
    if (std::sscanf(line.c_str(), " %*d: %*x:%x %*x:%*x %*x %lx:%lx", &localPort, &txQueue,
                    &rxQueue) == 3 &&
        static_cast<int>(localPort) == port) {
      return static_cast<long>(rxQueue);
    }
  }
  return -1;
}

// True once nothing is queued for the socket on port (or no socket is bound
// there any more); false when data are still queued after limit.
inline bool WaitUntilUdpQueueEmpty(int port, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (UdpReceiveQueueBytes(port) <= 0) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace fbg::test
