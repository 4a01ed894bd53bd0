#include "tools/fbg_sim/udp_output.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tools/fbg_sim/frame_encoder.h"

namespace fbg::sim {
namespace {

// Datagrams per sendmmsg call.
constexpr size_t kBatch = 64;
constexpr size_t kMaxUdpPayload = 65507;
// Segmentation offload limits: segments per send, and bytes per send (below
// the 64 KiB of one IP packet with its headers).
constexpr size_t kMaxGsoSegments = 64;
constexpr size_t kMaxGsoBytes = 65000;

}  // namespace

std::optional<UdpTarget> ResolveUdpTarget(const std::string& host, uint16_t port,
                                          std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;  // an IPv6 device network works too
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (rc != 0 || res == nullptr) {
    error = "--udp: cannot resolve host '" + host + "' (" + gai_strerror(rc) + ")";
    return std::nullopt;
  }
  // A name with both families goes to IPv4, where the station listens.
  const addrinfo* chosen = res;
  for (const addrinfo* a = res; a; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      chosen = a;
      break;
    }
  }
  UdpTarget t;
  std::memcpy(&t.address, chosen->ai_addr, chosen->ai_addrlen);
  t.length = chosen->ai_addrlen;
  freeaddrinfo(res);
  char text[INET6_ADDRSTRLEN] = {};
  if (t.address.ss_family == AF_INET6) {
    auto& a6 = reinterpret_cast<sockaddr_in6&>(t.address);
    a6.sin6_port = htons(port);
    t.loopback = IN6_IS_ADDR_LOOPBACK(&a6.sin6_addr);
    inet_ntop(AF_INET6, &a6.sin6_addr, text, sizeof text);
    t.text = "[" + std::string(text) + "]:" + std::to_string(port);
  } else {
    auto& a4 = reinterpret_cast<sockaddr_in&>(t.address);
    a4.sin_port = htons(port);
    t.loopback = (ntohl(a4.sin_addr.s_addr) >> 24) == 127;
    inet_ntop(AF_INET, &a4.sin_addr, text, sizeof text);
    t.text = std::string(text) + ":" + std::to_string(port);
  }
  return t;
}

UdpOutput::UdpOutput(const UdpTarget& target, int pack, size_t split)
    : pack_(pack < 1 ? 1 : pack), split_(split) {
  fd_ = socket(target.address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  // A large send buffer lets a flat-out run hand over whole batches.
  int size = 4 << 20;
  setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  // Connected: the route is looked up once, not per datagram.
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&target.address), target.length) != 0) {
    const int e = errno;
    close(fd_);
    throw std::runtime_error("connect " + target.text + ": " + std::strerror(e));
  }
  buf_.reserve(1 << 20);
  cuts_.reserve(kBatch * 2);
}

UdpOutput::~UdpOutput() {
  if (fd_ >= 0) close(fd_);
}

void UdpOutput::Write(std::span<const uint8_t> bytes) {
  buf_.insert(buf_.end(), bytes.begin(), bytes.end());
  if (split_ > 0) {
    while (buf_.size() - open_ >= split_) {
      open_ += split_;
      cuts_.push_back(open_);
    }
  } else if (++framesInOpen_ >= pack_) {
    open_ = buf_.size();
    cuts_.push_back(open_);
    framesInOpen_ = 0;
  }
  if (cuts_.size() >= kBatch) SendComplete();
}

void UdpOutput::Flush(bool final) {
  if (final && buf_.size() > open_) {
    open_ = buf_.size();
    cuts_.push_back(open_);
    framesInOpen_ = 0;
  }
  SendComplete();
}

void UdpOutput::SendComplete() {
  if (cuts_.empty()) return;
  mmsghdr msgs[kBatch];
  iovec iovs[kBatch];
  // Room for one UDP_SEGMENT control message per entry.
  alignas(cmsghdr) char control[kBatch][CMSG_SPACE(sizeof(uint16_t))];
  size_t segments[kBatch];  // datagrams carried by each entry
  size_t done = 0;          // datagrams sent
  size_t start = 0;         // where datagram `done` starts in buf_
  while (done < cuts_.size()) {
    size_t m = 0;
    size_t d = done;
    size_t s = start;
    while (m < kBatch && d < cuts_.size()) {
      const size_t len = cuts_[d] - s;
      CheckSize(len);
      // A run of equally long datagrams goes down the stack as one piece
      // (UDP segmentation offload); the kernel cuts it into the same
      // datagrams just before delivery, which saves most of the per-datagram
      // cost of a flat-out run.
      size_t k = 1;
      if (gso_ && len > 0) {
        while (d + k < cuts_.size() && k < kMaxGsoSegments &&
               cuts_[d + k] - cuts_[d + k - 1] == len && (k + 1) * len <= kMaxGsoBytes) {
          ++k;
        }
      }
      msgs[m] = mmsghdr{};
      iovs[m].iov_base = buf_.data() + s;
      iovs[m].iov_len = std::min(k * len, kMaxUdpPayload);
      msgs[m].msg_hdr.msg_iov = &iovs[m];
      msgs[m].msg_hdr.msg_iovlen = 1;
      if (k > 1) {
        msgs[m].msg_hdr.msg_control = control[m];
        msgs[m].msg_hdr.msg_controllen = sizeof control[m];
        cmsghdr* c = CMSG_FIRSTHDR(&msgs[m].msg_hdr);
        c->cmsg_level = SOL_UDP;
        c->cmsg_type = UDP_SEGMENT;
        c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
        const uint16_t size = static_cast<uint16_t>(len);
        std::memcpy(CMSG_DATA(c), &size, sizeof size);
      }
      segments[m] = k;
      d += k;
      s = cuts_[d - 1];
      ++m;
    }
    const int rc = sendmmsg(fd_, msgs, static_cast<unsigned>(m), 0);
    if (rc < 0) {
      const int e = errno;
      if (e == EINTR) continue;
      if (e == ECONNREFUSED) {
        // An ICMP "port unreachable" from an earlier datagram: nobody listens
        // yet. The error is consumed by this report; send again.
        ++stats_.refused;
        continue;
      }
      if (e == EAGAIN || e == ENOBUFS) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        continue;
      }
      if (gso_ && (e == EIO || e == EINVAL || e == ENOPROTOOPT || e == EOPNOTSUPP)) {
        gso_ = false;  // a kernel or route without segmentation offload
        continue;
      }
      throw std::runtime_error(std::string("sendmmsg: ") + std::strerror(e));
    }
    for (int i = 0; i < rc; ++i) {
      stats_.bytes += iovs[i].iov_len;
      stats_.datagrams += segments[i];
      done += segments[i];
      start = cuts_[done - 1];
    }
  }
  // Keep only the incomplete datagram.
  const size_t sent = cuts_.back();
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(sent));
  open_ -= sent;
  cuts_.clear();
}

void UdpOutput::CheckSize(size_t len) {
  if (len <= kStationDatagramLimit) return;
  ++stats_.oversized;
  if (!warnedOversize_) {
    warnedOversize_ = true;
    std::fprintf(stderr,
                 "fbg-sim: warning: a datagram of %zu bytes exceeds the station's %zu-byte "
                 "receive area; the station drops it (use --split or a smaller --pack)\n",
                 len, kStationDatagramLimit);
  }
}

}  // namespace fbg::sim
