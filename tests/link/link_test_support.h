/*
 * Helpers shared by the link tests: a bounded polling wait, checks over what a RecordingSink
 * collected, a UDP sender with a chosen loopback source, a pseudo-terminal whose slave is opened
 * like a serial port, and LinkRig. LinkRig bundles tables, sink and LinkController. Requests from
 * UdpRequest and SerialRequest go into the controller, and the rig's waits poll its phase.
 */
#pragma once
// Real loopback senders, pseudo-terminals and bounded waits for the link tests.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/tables.h"
#include "link/link_controller.h"
#include "tests/support/free_udp_port.h"
#include "tests/support/recording_sink.h"

namespace fbg::test {

// Every wait defaults to this bound, so a stuck test fails after five seconds instead of hanging.
inline constexpr auto kWaitLimit = std::chrono::seconds(5);

// Polls cond every millisecond until it holds or kWaitLimit passed.
inline bool WaitFor(const std::function<bool()>& cond,
                    std::chrono::milliseconds limit = kWaitLimit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    // The condition is tested before the deadline, so one that already holds returns true even
    // with a zero limit.
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline int CountMessages(const RecordingSink& sink, WindowMessage kind) {
  int n = 0;
  for (const auto& m : sink.Messages()) n += m.kind == kind ? 1 : 0;
  return n;
}

// Prefix match: rfind at position 0 finds the text only at its start.
inline bool HasStatus(const RecordingSink& sink, const std::string& prefix) {
  for (const std::string& t : sink.StatusTexts()) {
    if (t.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

using fbg::test::FreeUdpPort;

// Sends datagrams to 127.0.0.1:port from a chosen loopback address
// (127.0.0.1, 127.0.0.2, ... all reach the loopback interface).
class UdpSender {
 public:
  explicit UdpSender(int32_t port, const char* from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // sin_port stays 0, so the system picks the source port; only the source address is fixed.
    inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    // Asks for a 1 MiB send buffer (1 << 20) for datagrams sent back to back.
    int big = 1 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    to_.sin_family = AF_INET;
    to_.sin_port = htons(static_cast<uint16_t>(port));
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~UdpSender() { ::close(fd_); }
  UdpSender(const UdpSender&) = delete;
  UdpSender& operator=(const UdpSender&) = delete;

  bool Send(const std::vector<uint8_t>& bytes) const { return Send(bytes.data(), bytes.size()); }
  bool Send(const uint8_t* bytes, size_t n) const {
    // True only when the whole datagram went out in one sendto.
    return ::sendto(fd_, bytes, n, 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) ==
           static_cast<ssize_t>(n);
  }

 private:
  int fd_ = -1;
  sockaddr_in to_{};
};

// The master side of a pseudo-terminal; the slave path is what the station opens.
class PtyMaster {
 public:
  PtyMaster() {
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    // slave_ is set only after grant, unlock and ptsname_r all succeed, so ok() is false if any
    // step failed.
    if (fd_ >= 0 && ::grantpt(fd_) == 0 && ::unlockpt(fd_) == 0) {
      char name[128] = {};
      if (::ptsname_r(fd_, name, sizeof name) == 0) slave_ = name;
    }
  }
  ~PtyMaster() { Close(); }
  PtyMaster(const PtyMaster&) = delete;
  PtyMaster& operator=(const PtyMaster&) = delete;

  bool ok() const { return fd_ >= 0 && !slave_.empty(); }
  const std::string& slave() const { return slave_; }
  int fd() const { return fd_; }
  void Close() {
    // fd_ is reset to -1, so a second Close or the destructor does nothing more. The serial tests
    // close the master to unplug the device.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool Write(const std::vector<uint8_t>& bytes) const {
    return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // Reads what the station wrote, waiting up to limit for want bytes.
  std::string Read(size_t want, std::chrono::milliseconds limit = kWaitLimit) const;

 private:
  int fd_ = -1;
  std::string slave_;
};

// A controller with its tables and sink, the pieces every link test needs.
struct LinkRig {
  std::unique_ptr<Tables> tables = std::make_unique<Tables>();
  RecordingSink sink;
  // Members are built in declaration order, so tables and sink exist before the controller that is
  // given them.
  LinkController link{*tables, sink};

  uint64_t Decoded() const { return tables->counters.FramesDecoded.load(); }
  bool WaitOpen() {
    return WaitFor([&] { return link.Phase() == LinkPhase::Open; });
  }
  // Waits for the Closed phase; the serial tests call it after an open that failed.
  bool WaitClosedAfterFailure() {
    return WaitFor([&] { return link.Phase() == LinkPhase::Closed; });
  }
};

inline LinkRequest UdpRequest(int32_t port, std::string ip = {}) {
  LinkRequest r;
  r.linkKind = kLinkUdp;
  // The port is passed as text, the form the window's edit holds.
  r.udpPortText = std::to_string(port);
  r.ipText = std::move(ip);
  r.protocolIndex = kProtocolV11;
  return r;
}

inline LinkRequest SerialRequest(std::string path) {
  LinkRequest r;
  r.linkKind = kLinkSerial;
  r.portText = std::move(path);
  r.portIndex = 0;
  r.protocolIndex = kProtocolV11;
  // With index 2 the serial test reads back a baud rate of 921600.
  r.baudIndex = 2;
  return r;
}

}  // namespace fbg::test
