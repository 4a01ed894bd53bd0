// The UDP output in-process: whatever the mix of datagram sizes, the receiver
// gets exactly the datagrams that were cut, in order.

#include "tools/fbg_sim/udp_output.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "tests/sim/udp_receiver.h"

namespace fbg::sim {
namespace {

using test::UdpReceiver;

std::vector<uint8_t> Piece(size_t n, uint8_t tag) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(tag + i);
  return p;
}

UdpTarget Loopback(uint16_t port) {
  std::string error;
  auto t = ResolveUdpTarget("127.0.0.1", port, error);
  EXPECT_TRUE(t.has_value()) << error;
  return *t;
}

TEST(UdpOutput, MixedSizesArriveAsWritten) {
  UdpReceiver rx;
  rx.StartCollecting();
  // Runs of equal sizes, single odd ones, more than one batch, an empty piece
  // that must not become a datagram of its own.
  std::vector<size_t> sizes;
  for (int i = 0; i < 70; ++i) sizes.push_back(100);
  sizes.insert(sizes.end(), {5, 5, 7, 1957, 1957, 1957, 3, 12800, 1});
  for (int i = 0; i < 130; ++i) sizes.push_back(static_cast<size_t>(40 + i % 3));
  std::vector<std::vector<uint8_t>> sent;
  {
    UdpOutput out(Loopback(rx.port()), 1, 0);
    for (size_t i = 0; i < sizes.size(); ++i) {
      sent.push_back(Piece(sizes[i], static_cast<uint8_t>(i)));
      out.Write(sent.back());
    }
    out.Flush(true);
    EXPECT_EQ(out.Stats().datagrams, sizes.size());
    EXPECT_EQ(out.Stats().oversized, 0u);  // 12,800 bytes still fit
  }
  EXPECT_EQ(rx.StopCollecting(), sent);
}

TEST(UdpOutput, SplitAndPackCutTheStream) {
  std::vector<uint8_t> stream;
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 50; ++i) {
    frames.push_back(Piece(static_cast<size_t>(30 + i), static_cast<uint8_t>(i)));
    stream.insert(stream.end(), frames.back().begin(), frames.back().end());
  }
  {
    UdpReceiver rx;
    rx.StartCollecting();
    {
      UdpOutput out(Loopback(rx.port()), 1, 64);
      for (const auto& f : frames) out.Write(f);
      out.Flush(true);
    }
    const auto got = rx.StopCollecting();
    ASSERT_EQ(got.size(), (stream.size() + 63) / 64);
    for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i].size(), 64u);
    std::vector<uint8_t> all;
    for (const auto& d : got) all.insert(all.end(), d.begin(), d.end());
    EXPECT_EQ(all, stream);
  }
  {
    UdpReceiver rx;
    rx.StartCollecting();
    {
      UdpOutput out(Loopback(rx.port()), 4, 0);
      for (const auto& f : frames) out.Write(f);
      out.Flush(true);
    }
    const auto got = rx.StopCollecting();
    ASSERT_EQ(got.size(), 13u);  // 12 of four frames, one of two
    size_t at = 0;
    for (size_t d = 0; d < got.size(); ++d) {
      size_t expected = 0;
      for (size_t k = 0; k < 4 && 4 * d + k < frames.size(); ++k)
        expected += frames[4 * d + k].size();
      EXPECT_EQ(got[d].size(), expected) << d;
      EXPECT_TRUE(std::equal(got[d].begin(), got[d].end(), stream.begin() + static_cast<long>(at)));
      at += got[d].size();
    }
  }
}

TEST(UdpOutput, OversizedDatagramsAreCounted) {
  UdpReceiver rx;
  rx.StartCollecting();
  UdpOutput out(Loopback(rx.port()), 1, 0);
  out.Write(Piece(12801, 0));
  out.Flush(true);
  EXPECT_EQ(out.Stats().oversized, 1u);
  EXPECT_EQ(rx.StopCollecting().size(), 1u);  // sent all the same: the station decides
}

}  // namespace
}  // namespace fbg::sim
