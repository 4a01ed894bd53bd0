#include "tools/fbg_sim/udp_output.h"

#include <arpa/inet.h>
#include <netdb.h>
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

}  // namespace

std::optional<UdpTarget> ResolveUdpTarget(const std::string& host, uint16_t port,
                                          std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;  // the station's socket is IPv4
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (rc != 0 || res == nullptr) {
    error = "--udp: cannot resolve host '" + host + "' (" + gai_strerror(rc) + ")";
    return std::nullopt;
  }
  UdpTarget t;
  std::memcpy(&t.address, res->ai_addr, sizeof(sockaddr_in));
  freeaddrinfo(res);
  t.address.sin_port = htons(port);
  t.loopback = (ntohl(t.address.sin_addr.s_addr) >> 24) == 127;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &t.address.sin_addr, text, sizeof text);
  t.text = std::string(text) + ":" + std::to_string(port);
  return t;
}

UdpOutput::UdpOutput(const UdpTarget& target, int pack, size_t split)
    : pack_(pack < 1 ? 1 : pack), split_(split) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  // A large send buffer lets a flat-out run hand over whole batches.
  int size = 4 << 20;
  setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  // Connected: the route is looked up once, not per datagram.
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&target.address), sizeof target.address) != 0) {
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
  size_t done = 0;  // datagrams sent
  size_t start = 0;
  while (done < cuts_.size()) {
    const size_t n = std::min(kBatch, cuts_.size() - done);
    size_t s = start;
    for (size_t i = 0; i < n; ++i) {
      const size_t end = cuts_[done + i];
      const size_t len = end - s;
      if (len > kStationDatagramLimit) {
        ++stats_.oversized;
        if (!warnedOversize_) {
          warnedOversize_ = true;
          std::fprintf(stderr,
                       "fbg-sim: warning: a datagram of %zu bytes exceeds the station's %zu-byte "
                       "receive area; the station drops it (use --split or a smaller --pack)\n",
                       len, kStationDatagramLimit);
        }
      }
      iovs[i].iov_base = buf_.data() + s;
      iovs[i].iov_len = std::min(len, kMaxUdpPayload);
      msgs[i] = mmsghdr{};
      msgs[i].msg_hdr.msg_iov = &iovs[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
      s = end;
    }
    const int rc = sendmmsg(fd_, msgs, static_cast<unsigned>(n), 0);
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
      throw std::runtime_error(std::string("sendmmsg: ") + std::strerror(e));
    }
    for (int i = 0; i < rc; ++i) {
      stats_.bytes += iovs[i].iov_len;
      start = cuts_[done + static_cast<size_t>(i)];
    }
    stats_.datagrams += static_cast<uint64_t>(rc);
    done += static_cast<size_t>(rc);
  }
  // Keep only the incomplete datagram.
  const size_t sent = cuts_.back();
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(sent));
  open_ -= sent;
  cuts_.clear();
}

}  // namespace fbg::sim
