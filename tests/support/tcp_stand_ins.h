#pragma once
// Hostile stand-ins for a broker on a free loopback TCP port: one that never
// answers (its accept queue is full, so a new connection's SYN is dropped as
// by a firewall) and one that answers every connection with fixed bytes and
// closes it (something that is not an MQTT broker).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace fbg::test {

inline sockaddr_in LoopbackAddress(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// A listening socket bound to 127.0.0.1 on an ephemeral port; -1 on failure.
inline int ListenOnLoopback(int backlog, uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = LoopbackAddress(0);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(fd, backlog) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

class SilentTcpEndpoint {
 public:
  // Listens and fills the accept queue (never accepting) until a further
  // connection attempt hangs.
  SilentTcpEndpoint() {
    listener_ = ListenOnLoopback(0, &port_);
    if (listener_ < 0) return;
    for (int i = 0; i < kMaxFillers; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      const sockaddr_in a = LoopbackAddress(port_);
      fillers_.push_back(fd);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) continue;
      if (errno != EINPROGRESS) break;
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, kHangsAfterMs) == 0) {
        hangs_ = true;  // this one's SYN was dropped: the queue is full
        break;
      }
    }
  }
  ~SilentTcpEndpoint() {
    for (int fd : fillers_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
  }
  SilentTcpEndpoint(const SilentTcpEndpoint&) = delete;
  SilentTcpEndpoint& operator=(const SilentTcpEndpoint&) = delete;

  // true once a connection attempt was seen to hang.
  bool Silent() const { return hangs_; }
  int port() const { return port_; }
  std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }

 private:
  static constexpr int kMaxFillers = 16;
  static constexpr int kHangsAfterMs = 300;
  int listener_ = -1;
  uint16_t port_ = 0;
  bool hangs_ = false;
  std::vector<int> fillers_;
};

class AnsweringTcpEndpoint {
 public:
  explicit AnsweringTcpEndpoint(std::string answer) : answer_(std::move(answer)) {
    listener_ = ListenOnLoopback(16, &port_);
    if (listener_ >= 0) thread_ = std::thread([this] { Serve(); });
  }
  ~AnsweringTcpEndpoint() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  AnsweringTcpEndpoint(const AnsweringTcpEndpoint&) = delete;
  AnsweringTcpEndpoint& operator=(const AnsweringTcpEndpoint&) = delete;

  int port() const { return port_; }
  std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Wait for the client's first bytes, as a server of another protocol would.
      pollfd c{fd, POLLIN, 0};
      char buffer[512];
      if (::poll(&c, 1, 1000) > 0) (void)!::read(fd, buffer, sizeof buffer);
      (void)!::write(fd, answer_.data(), answer_.size());
      ::close(fd);
    }
  }

  std::string answer_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace fbg::test
