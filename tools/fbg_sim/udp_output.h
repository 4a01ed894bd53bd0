#pragma once
// The stream as UDP datagrams: one frame per datagram, K frames per datagram
// (--pack), or the bytes cut into datagrams of B bytes regardless of frame
// boundaries (--split). The station reassembles all three alike.
// Datagrams are sent in batches (sendmmsg) on a connected socket, so a
// flat-out run costs one system call per batch, not per frame; runs of
// equally long datagrams travel as one segmentation-offload piece that the
// kernel cuts back into those datagrams before delivery.

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/fbg_sim/output.h"

namespace fbg::sim {

struct UdpTarget {
  sockaddr_storage address{};  // IPv4 or IPv6
  socklen_t length = 0;        // of the address in use
  bool loopback = true;
  std::string text;  // "a.b.c.d:port" or "[v6 address]:port"
};

// Resolves a host name or an IPv4 or IPv6 literal (IPv4 first when a name
// has both). nullopt with `error` set on failure.
std::optional<UdpTarget> ResolveUdpTarget(const std::string& host, uint16_t port,
                                          std::string& error);

struct UdpStats {
  uint64_t datagrams = 0;
  uint64_t bytes = 0;
  uint64_t refused = 0;    // ECONNREFUSED seen (nobody listening); sending went on
  uint64_t oversized = 0;  // datagrams above the station's 12,800-byte limit
};

class UdpOutput final : public Output {
 public:
  // pack >= 1 frames per datagram; split > 0 overrides pack. Throws when the
  // socket cannot be created.
  UdpOutput(const UdpTarget& target, int pack, size_t split);
  ~UdpOutput() override;
  UdpOutput(const UdpOutput&) = delete;
  UdpOutput& operator=(const UdpOutput&) = delete;

  void Write(std::span<const uint8_t> bytes) override;
  void Flush(bool final) override;
  const UdpStats& Stats() const { return stats_; }

 private:
  void SendComplete();
  void CheckSize(size_t len);

  int fd_ = -1;
  int pack_;
  size_t split_;
  std::vector<uint8_t> buf_;  // bytes not yet sent
  std::vector<size_t> cuts_;  // end offsets of the complete datagrams in buf_
  size_t open_ = 0;           // start of the datagram being filled
  int framesInOpen_ = 0;
  bool warnedOversize_ = false;
  bool gso_ = true;  // segmentation offload; off after the kernel refused it
  UdpStats stats_;
};

}  // namespace fbg::sim
