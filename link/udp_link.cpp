#include "link/udp_link.h"

#include <arpa/inet.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/status_texts.h"

namespace fbg {
namespace {

// The system keeps twice the size it was asked for (the other half pays for
// its own bookkeeping of each datagram) and reports that doubled figure back.
constexpr int kSystemBufferFactor = 2;

// A burst must not overflow the socket while the worker decodes. The forced
// variant passes the system cap when we may; otherwise take what is granted.
// Returns the grant in the terms of the request (and of net.core.rmem_max).
int EnlargeReceiveBuffer(int fd, int wanted) {
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted) != 0) {
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
  }
  int granted = 0;
  socklen_t length = sizeof granted;
  if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) granted = 0;
  return granted / kSystemBufferFactor;
}

// Room for the control messages we ask for: the socket's drop count and the
// datagram's arrival time.
constexpr size_t kControlBytes = CMSG_SPACE(sizeof(uint32_t)) + CMSG_SPACE(sizeof(timespec));

}  // namespace

bool UdpLink::OpenUdp(int32_t port, MessageSink& sink, int receiveBufferRequest) {
  CloseUdp();
  // There is no socket library to start on this platform, so the start-up
  // failure text never occurs here.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    PostStatusFormat(sink, kSocketCreateFailedFormat, errno);
    return false;
  }
  receiveBufferBytes_ = EnlargeReceiveBuffer(fd, receiveBufferRequest);
  // Each datagram then carries the socket's running drop count. Without it
  // (an old system) RefreshDropCount still catches up while idle.
  const int on = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
  // And the time the system took it in: a datagram read some time after it
  // came is still stamped with its arrival.
  (void)::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  systemDropCount_ = 0;
  dropped_ = 0;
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
  waitSetMs_ = 0;
  return true;
}

UdpBatch::UdpBatch() {
  for (int k = 0; k < kUdpBatchCapacity; ++k) {
    payloads_[k] = iovec{areas_[k], kUdpDatagramCapacity};
    messages_[k] = mmsghdr{};
    msghdr& m = messages_[k].msg_hdr;
    m.msg_name = &sources_[k];
    m.msg_iov = &payloads_[k];
    m.msg_iovlen = 1;
    m.msg_control = control_[k];
  }
}

int64_t UdpLink::TakeControl(msghdr& message) noexcept {
  int64_t receivedNs = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET) continue;
    if (c->cmsg_type == SO_RXQ_OVFL) {
      uint32_t count = 0;
      std::memcpy(&count, CMSG_DATA(c), sizeof count);
      NoteDropCount(count);
    } else if (c->cmsg_type == SCM_TIMESTAMPNS) {
      timespec at{};
      std::memcpy(&at, CMSG_DATA(c), sizeof at);
      receivedNs = static_cast<int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec;
    }
  }
  return receivedNs;
}

UdpReceive UdpLink::Classify(ssize_t n, const sockaddr_in& source) const {
  UdpReceive result;
  result.sourceIpv4 = source.sin_addr.s_addr;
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

UdpReceive UdpLink::ReceiveUdp(uint8_t* area, int timeoutMs) {
  UdpReceive result;
  if (fd_ < 0) return result;
  // Under load the next datagram is usually queued already: try first, wait
  // only when the queue is empty, so a burst costs one call per datagram.
  for (int attempt = 0; attempt < 2; ++attempt) {
    sockaddr_in from{};
    iovec payload{area, kUdpDatagramCapacity};
    alignas(cmsghdr) unsigned char control[kControlBytes];
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &payload;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd_, &message, MSG_DONTWAIT | MSG_TRUNC);
    if (n >= 0) {
      const int64_t receivedNs = TakeControl(message);
      result = Classify(n, from);
      result.receivedNs = receivedNs;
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

void UdpLink::ReceiveUdpBatch(UdpBatch& batch, int timeoutMs) {
  batch.count_ = 1;
  batch.results_[0] = UdpReceive{};
  if (fd_ < 0) return;
  for (int k = 0; k < kUdpBatchCapacity; ++k) {
    // The system rewrites these lengths on every read.
    msghdr& m = batch.messages_[k].msg_hdr;
    m.msg_namelen = sizeof batch.sources_[k];
    m.msg_controllen = UdpBatch::kControlBytes;
    m.msg_flags = 0;
  }
  // One call per wake-up: it waits for the first datagram (at most the
  // socket's receive timeout) and then takes what is queued behind it
  // without waiting. A wait of 0 only takes what is queued.
  int flags = MSG_TRUNC | MSG_DONTWAIT;
  if (timeoutMs > 0) {
    flags = MSG_TRUNC | MSG_WAITFORONE;
    if (waitSetMs_ != timeoutMs) {
      const timeval wait{timeoutMs / 1000, static_cast<suseconds_t>(timeoutMs % 1000) * 1000};
      if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0) {
        waitSetMs_ = timeoutMs;
      } else {
        // Without a timeout the call could wait for ever: take what is
        // queued, then wait in poll.
        flags = MSG_TRUNC | MSG_DONTWAIT;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return;
      }
    }
  }
  const int n = ::recvmmsg(fd_, batch.messages_, kUdpBatchCapacity, flags, nullptr);
  if (n > 0) {
    batch.count_ = n;
    for (int k = 0; k < n; ++k) {
      const int64_t receivedNs = TakeControl(batch.messages_[k].msg_hdr);
      batch.results_[k] = Classify(batch.messages_[k].msg_len, batch.sources_[k]);
      batch.results_[k].receivedNs = receivedNs;
    }
    return;
  }
  const int e = n == 0 ? EAGAIN : errno;
  if (e != EINTR && e != EAGAIN && e != EWOULDBLOCK) {
    batch.results_[0].status = UdpReceiveStatus::Failed;
    batch.results_[0].error = e;
  }
}

void UdpLink::NoteDropCount(uint32_t systemCount) noexcept {
  // A datagram queued before a refresh may be read after it and carry an
  // older count: only a count that went forward adds.
  const uint32_t added = systemCount - systemDropCount_;
  if (static_cast<int32_t>(added) <= 0) return;
  systemDropCount_ = systemCount;
  dropped_ += added;
}

void UdpLink::RefreshDropCount() noexcept {
  if (fd_ < 0) return;
  uint32_t memory[SK_MEMINFO_VARS] = {};
  socklen_t length = sizeof memory;
  if (::getsockopt(fd_, SOL_SOCKET, SO_MEMINFO, memory, &length) != 0) return;
  if (length < (SK_MEMINFO_DROPS + 1) * sizeof(uint32_t)) return;
  NoteDropCount(memory[SK_MEMINFO_DROPS]);
}

void UdpLink::CloseUdp() {
  if (fd_ < 0) return;
  RefreshDropCount();
  ::close(fd_);
  fd_ = -1;
}

}  // namespace fbg
