#pragma once
// Flags and counters the receive worker shares with the window's refresh
// timer and with the headless recorder.
//
// Threads: every member is atomic and read or written whole (relaxed); the
// worker is the only writer except where a line below says otherwise. There is
// no lock. One LinkState lives as long as the LinkController that owns it and
// survives closing and reopening the link, so the counters run from program
// start.

#include <atomic>
#include <cstdint>
#include <string>

namespace fbg {

struct LinkState {
  // 1 while the worker's read loop is to go on. The worker sets it after the
  // link opened; LinkController::Close/OnDestroy clear it. Read-only for
  // everybody else.
  std::atomic<int32_t> ReceiveRunning{0};

  // Reads that delivered at least one byte since program start (wraps at 2^32,
  // shown as a signed 32-bit number, "%ld").
  std::atomic<int32_t> ReceiveCount{0};
  // Set on every read that delivered bytes; the refresh timer clears it after
  // each pass.
  std::atomic<uint8_t> DataArrived{0};
  // Refresh passes without data: the refresh timer counts up, the worker sets
  // 0 whenever data arrives.
  std::atomic<int32_t> IdleTicks{0};
  // Set by the refresh timer after its idle reset; cleared by the worker on data.
  std::atomic<uint8_t> IdleReset{0};

  // Sender of the last accepted UDP datagram as an IPv4 address in network
  // byte order; 0 = none yet. Kept across closing and reopening. One word, so
  // a reader never sees half an address (read it with LastSourceAddress()).
  std::atomic<uint32_t> LastSourceIpv4{0};
  // Set by the worker when the sender changed; cleared by the refresh timer
  // after it has shown the address.
  std::atomic<int32_t> SourceChanged{0};

  // Datagrams dropped because they came from another sender than the address
  // given at open (only counted while such a filter is active).
  std::atomic<uint32_t> ForeignDatagrams{0};
  // Receive calls that failed (socket errors, oversized datagrams).
  std::atomic<uint32_t> ReceiveErrors{0};
  // Times the serial device vanished while the link was open, and times it came back.
  std::atomic<uint32_t> DeviceLostCount{0};
  std::atomic<uint32_t> DeviceBackCount{0};
  // 1 while the serial link is open but its device is gone and being reopened.
  std::atomic<uint8_t> DeviceLost{0};
  // FramesDecoded when the link last opened: the recorder samples only after
  // a frame decoded since then.
  std::atomic<uint64_t> FramesAtOpen{0};
  // errno of the serial port's last failed opening (0: none), so that a
  // program without the window's texts can say the system's reason.
  std::atomic<int32_t> SerialOpenErrno{0};

  // The receive buffer the system granted the UDP socket at the last opening,
  // in bytes as asked for and as net.core.rmem_max caps it (the system's
  // getsockopt shows twice this; the cap does not hold for a program allowed
  // to force more; 0 before any UDP opening), set before the open link is
  // announced. Below kUdpReceiveBufferRequest it was capped, and a burst may
  // overflow it.
  std::atomic<int32_t> UdpReceiveBufferBytes{0};
  // UDP datagrams (one frame each from a device) the system dropped before
  // the worker could read them, because the socket's receive buffer was full:
  // the sum over every UDP opening since program start. Brought up to date
  // with each datagram that follows a drop, while the link is idle, and when
  // the socket closes (before the worker returns).
  std::atomic<uint64_t> SystemDrops{0};

  // Dotted-decimal text of LastSourceIpv4 ("" when none). Any thread.
  std::string LastSourceAddress() const;
};

// Dotted-decimal text of an IPv4 address in network byte order.
std::string Ipv4Text(uint32_t networkOrderAddress);

}  // namespace fbg
