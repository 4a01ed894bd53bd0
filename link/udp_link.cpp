#include "link/udp_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "link/status_texts.h"

namespace fbg {
namespace {

// A burst must not overflow the socket while the worker decodes. The forced
// variant passes the system cap when we may; otherwise take what is granted.
int EnlargeReceiveBuffer(int fd) {
  int wanted = kUdpReceiveBufferRequest;
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted) != 0) {
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
  }
  int granted = 0;
  socklen_t length = sizeof granted;
  if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) granted = 0;
  return granted;
}

}  // namespace

bool UdpLink::OpenUdp(int32_t port, MessageSink& sink) {
  CloseUdp();
  // There is no socket library to start on this platform, so the start-up
  // failure text never occurs here.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    PostStatusFormat(sink, kSocketCreateFailedFormat, errno);
    return false;
  }
  receiveBufferBytes_ = EnlargeReceiveBuffer(fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int e = errno;
    ::close(fd);
    PostStatusFormat(sink, kBindFailedFormat, e);
    return false;
  }
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    boundPort_ = ntohs(address.sin_port);
  }
  fd_ = fd;
  return true;
}

UdpReceive UdpLink::ReceiveUdp(uint8_t* area, int timeoutMs) {
  UdpReceive result;
  if (fd_ < 0) return result;
  // Under load the next datagram is usually queued already: try first, wait
  // only when the queue is empty, so a burst costs one call per datagram.
  for (int attempt = 0; attempt < 2; ++attempt) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = ::recvfrom(fd_, area, kUdpDatagramCapacity, MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n >= 0) {
      result.sourceIpv4 = from.sin_addr.s_addr;
      if (filter_ && *filter_ != result.sourceIpv4) {
        result.status = UdpReceiveStatus::Foreign;
      } else if (static_cast<size_t>(n) > kUdpDatagramCapacity) {
        // MSG_TRUNC gave the real size: the datagram did not fit and is lost.
        result.status = UdpReceiveStatus::Failed;
        result.error = EMSGSIZE;
      } else {
        result.status = UdpReceiveStatus::Datagram;
        result.length = static_cast<size_t>(n);
      }
      return result;
    }
    const int e = errno;
    if (e == EINTR) return result;
    if (e != EAGAIN && e != EWOULDBLOCK) {
      result.status = UdpReceiveStatus::Failed;
      result.error = e;
      return result;
    }
    if (attempt == 0) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) return result;
    }
  }
  return result;
}

void UdpLink::CloseUdp() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace fbg
