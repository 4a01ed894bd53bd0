#pragma once
// A UDP or TCP port on 127.0.0.1 that was free a moment ago (the kernel's
// pick for port 0), for tests and benchmarks that bind a receiver or start a
// server of their own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace fbg::test {

inline int32_t FreeLoopbackPort(int socketType) {
  const int fd = ::socket(AF_INET, socketType, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0;
  ::close(fd);
  return ok ? ntohs(a.sin_port) : 0;
}

inline int32_t FreeUdpPort() { return FreeLoopbackPort(SOCK_DGRAM); }
inline int32_t FreeTcpPort() { return FreeLoopbackPort(SOCK_STREAM); }

}  // namespace fbg::test
