#pragma once
// A UDP socket on 127.0.0.1 with an ephemeral port that collects datagrams.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace fbg::sim::test {

class UdpReceiver {
 public:
  // port 0: an ephemeral port.
  explicit UdpReceiver(uint16_t port = 0) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    int size = 8 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~UdpReceiver() {
    StopCollecting();
    close(fd_);
  }

  UdpReceiver(const UdpReceiver&) = delete;
  UdpReceiver& operator=(const UdpReceiver&) = delete;

  uint16_t port() const { return port_; }

  // Receives on a thread of its own while the sender runs, so a small
  // receive buffer (a developer's machine without root) loses nothing.
  void StartCollecting() {
    stop_ = false;
    collector_ = std::thread([this] {
      while (true) {
        const bool last = stop_;
        auto got = Drain(20);
        std::lock_guard lock(mutex_);
        for (auto& d : got) collected_.push_back(std::move(d));
        // Loopback delivers at send time: once the sender is done and the
        // socket has been quiet for a poll, everything is in.
        if (last && got.empty()) break;
      }
    });
  }
  // Call after the sender has ended: returns everything received, in order.
  std::vector<std::vector<uint8_t>> StopCollecting() {
    if (collector_.joinable()) {
      stop_ = true;
      collector_.join();
    }
    std::lock_guard lock(mutex_);
    return std::move(collected_);
  }

  // Takes every datagram that arrives until none came for quietMs.
  std::vector<std::vector<uint8_t>> Drain(int quietMs = 300) {
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> buf(65536);
    while (true) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, quietMs) <= 0) break;
      const ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
      if (n < 0) break;
      out.emplace_back(buf.begin(), buf.begin() + n);
    }
    return out;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread collector_;
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> collected_;
};

}  // namespace fbg::sim::test
