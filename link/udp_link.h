#pragma once
// The UDP receive socket: IPv4, bound to every local address, a receive
// buffer of kUdpReceiveBufferRequest bytes where the system grants it,
// datagrams of at most kUdpDatagramCapacity bytes, and the count of datagrams
// the system dropped because that buffer was full. One owner thread (the
// receive worker).

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/message_sink.h"

namespace fbg {

inline constexpr size_t kUdpDatagramCapacity = 12800;
// Enough for about half a second of large frames at 15,000 frames/s, so a
// worker that loses the processor for a moment drops nothing.
inline constexpr int kUdpReceiveBufferRequest = 16 * 1024 * 1024;

enum class UdpReceiveStatus {
  Datagram,  // length bytes in the area (0 for an empty datagram), source set
  Timeout,   // nothing arrived within the wait
  Foreign,   // a datagram from another sender than the filter: dropped, source set
  Failed,    // error holds the errno (EMSGSIZE for an oversized datagram; no bytes kept)
};

struct UdpReceive {
  UdpReceiveStatus status = UdpReceiveStatus::Timeout;
  size_t length = 0;
  uint32_t sourceIpv4 = 0;  // network byte order
  int error = 0;
  // When the system took the datagram in (wall clock, ns as
  // FrameTimes::Now gives them); 0 when the system did not say.
  int64_t receivedNs = 0;
};

// Datagrams one batched read takes from the socket at most: a burst costs one
// system call per this many datagrams instead of one each.
inline constexpr int kUdpBatchCapacity = 32;

// The room of a batched read: the datagrams' bytes, their outcomes and the
// system's per-datagram bookkeeping, all of fixed size. The reader allocates
// one before its loop (about 400 KiB: not on a stack) and reuses it for every
// read, so the receive path allocates nothing.
class UdpBatch {
 public:
  UdpBatch();
  UdpBatch(const UdpBatch&) = delete;
  UdpBatch& operator=(const UdpBatch&) = delete;

  // Outcomes of the last read, in arrival order: Count() of them, at least one.
  int Count() const { return count_; }
  const UdpReceive& Result(int k) const { return results_[k]; }
  // The bytes of datagram k (Result(k).length of them when it is a Datagram).
  const uint8_t* Bytes(int k) const { return areas_[k]; }

 private:
  friend class UdpLink;
  static constexpr size_t kControlBytes =
      CMSG_SPACE(sizeof(uint32_t)) + CMSG_SPACE(sizeof(struct timespec));

  int count_ = 0;
  UdpReceive results_[kUdpBatchCapacity];
  mmsghdr messages_[kUdpBatchCapacity];
  iovec payloads_[kUdpBatchCapacity];
  sockaddr_in sources_[kUdpBatchCapacity];
  alignas(cmsghdr) unsigned char control_[kUdpBatchCapacity][kControlBytes];
  uint8_t areas_[kUdpBatchCapacity][kUdpDatagramCapacity];
};

class UdpLink {
 public:
  UdpLink() = default;
  ~UdpLink() { CloseUdp(); }
  UdpLink(const UdpLink&) = delete;
  UdpLink& operator=(const UdpLink&) = delete;

  // Creates and binds the socket, asking for a receive buffer of
  // receiveBufferRequest bytes; on failure posts the error text with errno
  // and returns false, leaving nothing open.
  bool OpenUdp(int32_t port, MessageSink& sink,
               int receiveBufferRequest = kUdpReceiveBufferRequest);

  // Only datagrams from this IPv4 address (network order) are delivered;
  // nullopt accepts any sender.
  void SetSenderFilter(std::optional<uint32_t> ipv4) { filter_ = ipv4; }

  // Takes one datagram, waiting at most timeoutMs when none is queued.
  // area must hold kUdpDatagramCapacity bytes.
  UdpReceive ReceiveUdp(uint8_t* area, int timeoutMs);

  // Takes every queued datagram up to kUdpBatchCapacity in one system call,
  // waiting at most timeoutMs when none is queued. Each datagram gets the
  // outcome ReceiveUdp would have given it, in arrival order, and its drop
  // count is taken as there. Nothing queued: one Timeout outcome; an error
  // before the first datagram: one Failed outcome (an error after some is
  // reported by the next read). Allocates nothing.
  void ReceiveUdpBatch(UdpBatch& batch, int timeoutMs);

  // Reads the socket's drop count from the system now (one system call). A
  // datagram only carries the count as it stood when it was queued, so drops
  // after the last datagram read are seen here: call it when the socket is
  // idle and before closing.
  void RefreshDropCount() noexcept;

  // Closes the socket; a second call finds nothing to do.
  void CloseUdp();

  bool IsOpen() const { return fd_ >= 0; }
  // The receive buffer the system granted, in the terms it was asked in and
  // net.core.rmem_max caps it in (getsockopt shows twice this: the system
  // counts its own bookkeeping in). Compare it with the request.
  int ReceiveBufferBytes() const { return receiveBufferBytes_; }
  // Datagrams the system dropped since the socket opened because its receive
  // buffer was full (or for another reason before we could read them).
  // Updated by ReceiveUdp and RefreshDropCount; never allocates.
  uint64_t DroppedBySystem() const { return dropped_; }
  // Local port actually bound (useful when 0 was asked for in tests).
  int32_t BoundPort() const { return boundPort_; }

 private:
  int fd_ = -1;
  // Takes the system's running drop count (32 bits, wrapping) into dropped_.
  void NoteDropCount(uint32_t systemCount) noexcept;
  // The drop count a received message carries, if any, and its arrival
  // time (0 when it carries none).
  int64_t TakeControl(msghdr& message) noexcept;
  // The outcome of a datagram of n bytes (as MSG_TRUNC reports it) from source.
  UdpReceive Classify(ssize_t n, const sockaddr_in& source) const;

  // The socket's receive timeout as last set (0: none, a read waits for
  // ever): a batch read waits inside its own call, and the timeout is set
  // again only when the wait asked for changes.
  int waitSetMs_ = 0;
  int receiveBufferBytes_ = 0;
  int32_t boundPort_ = 0;
  uint32_t systemDropCount_ = 0;  // last running count the system gave
  uint64_t dropped_ = 0;
  std::optional<uint32_t> filter_;
};

}  // namespace fbg
