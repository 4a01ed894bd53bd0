// The UDP link end to end: real sockets on 127.0.0.1, the real controller,
// worker, reassembler and decoder.

#include "link/udp_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "core/frame_times.h"
#include "core/thread_name.h"
#include "tests/core/frame_builder.h"
#include "tests/link/link_test_support.h"
#include "tests/support/thread_names.h"

namespace fbg::test {
namespace {

const Bytes kFrameA = V1Frame({{100, 200}, {300}});
const Bytes kFrameB = V1Frame({{110, 210}, {310}});

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(UdpLinkLifecycle, OpenCloseCyclesReportInOrderAndReopen) {
  LinkRig rig;
  const int32_t port = FreeUdpPort();
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    rig.sink.Clear();
    const ToggleResult opened = rig.link.ToggleLink(UdpRequest(port));
    ASSERT_EQ(opened.outcome, ToggleOutcome::Started);
    ASSERT_TRUE(rig.WaitOpen());
    EXPECT_EQ(rig.link.State().ReceiveRunning.load(), 1);
    EXPECT_TRUE(ThreadNamed(kReceiveThreadName));  // for top -H and profiles
    // A second "打开" while running starts nothing.
    EXPECT_EQ(rig.link.Open(UdpRequest(port)).outcome, ToggleOutcome::Busy);
    std::vector<RecordingSink::Message> messages = rig.sink.Messages();
    // The granted receive buffer is known; a short one is said once, after the opening.
    const int granted = rig.link.State().UdpReceiveBufferBytes.load();
    EXPECT_GT(granted, 0);
    if (granted < kUdpReceiveBufferRequest) {
      ASSERT_EQ(messages.size(), 3u);
      EXPECT_EQ(
          messages[2].text.rfind("UDP receive buffer " + std::to_string(granted) + " bytes", 0), 0u)
          << messages[2].text;
      messages.pop_back();
    }
    const std::vector<RecordingSink::Message> expected{{WindowMessage::StatusText, ""},
                                                       {WindowMessage::LinkOpened, ""}};
    EXPECT_EQ(messages, expected);

    EXPECT_EQ(rig.link.ToggleLink(UdpRequest(port)).outcome, ToggleOutcome::Closed);
    EXPECT_EQ(rig.link.Phase(), LinkPhase::Closed);
    EXPECT_EQ(rig.link.State().ReceiveRunning.load(), 0);
    EXPECT_FALSE(ThreadNamed(kReceiveThreadName));
  }
  EXPECT_EQ(rig.tables->modes.LinkKind.load(), kLinkUdp);
  EXPECT_EQ(rig.link.Close(), ToggleOutcome::Refused);  // nothing left to close
}

// What the system grants a socket that asks for `asked` bytes, in the terms
// of the request: the lesser of it and net.core.rmem_max, unless the process
// may force more (CAP_NET_ADMIN), as root usually may.
int ExpectedReceiveBuffer(int asked) {
  std::ifstream status("/proc/self/status");
  unsigned long long effective = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("CapEff:", 0) == 0) effective = std::stoull(line.substr(7), nullptr, 16);
  }
  constexpr int kNetAdminBit = 12;
  if ((effective >> kNetAdminBit) & 1) return asked;
  std::ifstream cap("/proc/sys/net/core/rmem_max");
  long long rmemMax = 0;
  cap >> rmemMax;
  return static_cast<int>(std::min<long long>(asked, rmemMax));
}

// fbg-record prints this figure at start, so a user can see whether the
// system's cap (net.core.rmem_max) shrank the buffer. It is the size granted
// as asked for (the system's getsockopt shows twice that), so it compares
// with the request and the cap.
TEST(UdpLinkLifecycle, TheGrantedReceiveBufferIsPublishedWhenTheLinkOpens) {
  LinkRig rig;
  EXPECT_EQ(rig.link.State().UdpReceiveBufferBytes.load(), 0);
  ASSERT_EQ(rig.link.ToggleLink(UdpRequest(FreeUdpPort())).outcome, ToggleOutcome::Started);
  ASSERT_TRUE(rig.WaitOpen());
  EXPECT_EQ(rig.link.State().UdpReceiveBufferBytes.load(),
            ExpectedReceiveBuffer(kUdpReceiveBufferRequest));
  EXPECT_EQ(rig.link.ToggleLink(UdpRequest(FreeUdpPort())).outcome, ToggleOutcome::Closed);

  NullMessageSink quiet;
  for (int asked : {1 << 16, 1 << 20}) {
    UdpLink udp;
    ASSERT_TRUE(udp.OpenUdp(0, quiet, asked));
    EXPECT_EQ(udp.ReceiveBufferBytes(), ExpectedReceiveBuffer(asked)) << asked;
  }
}

// Sends count datagrams of size bytes each to the port; returns how many the
// sender handed on (on loopback: all).
int Flood(int32_t port, int count, size_t size) {
  UdpSender sender(port);
  const Bytes datagram(size, 0x00);
  int sent = 0;
  for (int i = 0; i < count; ++i) sent += sender.Send(datagram) ? 1 : 0;
  return sent;
}

// A paused reader behind a small buffer: whatever the system dropped is
// counted, from the count each datagram carries and, for the drops after the
// last one read, from the socket itself.
TEST(UdpLinkDrops, WhatTheSystemDroppedIsSentMinusReceived) {
  NullMessageSink quiet;
  UdpLink udp;
  ASSERT_TRUE(udp.OpenUdp(0, quiet, 1 << 16));
  auto area = std::make_unique<uint8_t[]>(kUdpDatagramCapacity);
  const auto drain = [&] {
    int n = 0;
    while (udp.ReceiveUdp(area.get(), 20).status == UdpReceiveStatus::Datagram) ++n;
    return n;
  };
  EXPECT_EQ(udp.DroppedBySystem(), 0u);

  int sent = Flood(udp.BoundPort(), 2000, 1000);
  int received = drain();
  ASSERT_LT(received, sent) << "the buffer did not overflow";
  // One more datagram after the burst carries the count.
  sent += Flood(udp.BoundPort(), 1, 1000);
  received += drain();
  EXPECT_EQ(udp.DroppedBySystem(), static_cast<uint64_t>(sent - received));

  // A burst that ends in drops: only the socket itself knows of the last ones.
  sent += Flood(udp.BoundPort(), 2000, 1000);
  received += drain();
  udp.RefreshDropCount();
  EXPECT_EQ(udp.DroppedBySystem(), static_cast<uint64_t>(sent - received));
}

// Holds the receive worker inside the first decoded frame until released:
// the reader paused with its socket filling up behind it.
class PausingObserver final : public FrameObserver {
 public:
  void FrameDecoded() noexcept override {
    std::unique_lock lock(mutex_);
    paused_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  bool WaitPaused() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWaitLimit, [&] { return paused_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool paused_ = false;
  bool released_ = false;
};

// The window and fbg-record read the drops from the link's shared counters,
// and the status line says them.
TEST(UdpLinkDrops, TheWorkerPublishesAndSaysWhatTheSystemDropped) {
  PausingObserver observer;  // outlives the rig's worker
  LinkRig rig;
  rig.link.AddFrameObserver(observer);
  const int32_t port = FreeUdpPort();
  ASSERT_EQ(rig.link.Open(UdpRequest(port)).outcome, ToggleOutcome::Started);
  ASSERT_TRUE(rig.WaitOpen());
  const LinkState& s = rig.link.State();
  UdpSender device(port);
  ASSERT_TRUE(device.Send(kFrameA));
  if (!observer.WaitPaused()) {
    observer.Release();
    FAIL() << "the frame was not decoded";
  }
  // Three times what the buffer holds (the system counts twice the grant).
  constexpr size_t kDatagramBytes = 8000;
  const int count = static_cast<int>(6LL * s.UdpReceiveBufferBytes.load() / kDatagramBytes) + 100;
  const int sent = 1 + Flood(port, count, kDatagramBytes);
  observer.Release();
  // Every datagram the worker read delivered bytes; the rest were dropped.
  ASSERT_TRUE(WaitFor([&] {
    return static_cast<int>(s.ReceiveCount.load()) + static_cast<int>(s.SystemDrops.load()) == sent;
  })) << "read "
      << s.ReceiveCount.load() << ", dropped " << s.SystemDrops.load() << " of " << sent;
  EXPECT_GT(s.SystemDrops.load(), 0u);
  const std::string said =
      "Frames dropped by the system before reading: " + std::to_string(s.SystemDrops.load()) +
      " (UDP receive buffer full).";
  EXPECT_TRUE(WaitFor([&] { return HasStatus(rig.sink, said); })) << said;

  // A second opening adds to the count, which runs from program start.
  EXPECT_EQ(rig.link.Close(), ToggleOutcome::Closed);
  const uint64_t before = s.SystemDrops.load();
  ASSERT_EQ(rig.link.Open(UdpRequest(port)).outcome, ToggleOutcome::Started);
  ASSERT_TRUE(rig.WaitOpen());
  EXPECT_EQ(s.SystemDrops.load(), before);
  EXPECT_EQ(rig.link.Close(), ToggleOutcome::Closed);
}

// One batched read takes every queued datagram, up to the batch's capacity,
// each with the outcome a single read gives it, in the order they were sent.
TEST(UdpLinkBatch, OneReadTakesTheQueuedDatagramsInOrderEachWithItsOutcome) {
  NullMessageSink quiet;
  UdpLink udp;
  ASSERT_TRUE(udp.OpenUdp(0, quiet));
  auto batch = std::make_unique<UdpBatch>();
  UdpSender device(udp.BoundPort());
  // Sizes sent, in order; an oversized one is lost with EMSGSIZE in its place.
  const size_t sizes[] = {7, 0, kUdpDatagramCapacity, kUdpDatagramCapacity + 1, 1, 300};
  for (size_t k = 0; k < std::size(sizes); ++k) {
    ASSERT_TRUE(device.Send(Bytes(sizes[k], static_cast<uint8_t>(k + 1))));
  }
  ASSERT_TRUE(WaitFor([&] {
    udp.ReceiveUdpBatch(*batch, 20);
    return batch->Result(0).status != UdpReceiveStatus::Timeout;
  }));
  // Loopback queues them all before the first read.
  ASSERT_EQ(batch->Count(), static_cast<int>(std::size(sizes)));
  for (int k = 0; k < batch->Count(); ++k) {
    SCOPED_TRACE(k);
    const UdpReceive& r = batch->Result(k);
    if (sizes[k] > kUdpDatagramCapacity) {
      EXPECT_EQ(r.status, UdpReceiveStatus::Failed);
      EXPECT_EQ(r.error, EMSGSIZE);
      continue;
    }
    EXPECT_EQ(r.status, UdpReceiveStatus::Datagram);
    ASSERT_EQ(r.length, sizes[k]);
    EXPECT_EQ(r.sourceIpv4, htonl(INADDR_LOOPBACK));
    if (r.length > 0) {
      EXPECT_EQ(batch->Bytes(k)[0], k + 1);
      EXPECT_EQ(batch->Bytes(k)[r.length - 1], k + 1);
    }
  }
  // Nothing queued: one timeout after the wait.
  udp.ReceiveUdpBatch(*batch, 20);
  ASSERT_EQ(batch->Count(), 1);
  EXPECT_EQ(batch->Result(0).status, UdpReceiveStatus::Timeout);

  // More than a batch holds: the rest comes with the next read.
  constexpr int kMore = kUdpBatchCapacity + 5;
  for (int k = 0; k < kMore; ++k) ASSERT_TRUE(device.Send(Bytes(1, static_cast<uint8_t>(k))));
  std::vector<int> seen;
  ASSERT_TRUE(WaitFor([&] {
    udp.ReceiveUdpBatch(*batch, 20);
    for (int k = 0; k < batch->Count(); ++k) {
      if (batch->Result(k).status == UdpReceiveStatus::Datagram) seen.push_back(batch->Bytes(k)[0]);
    }
    return seen.size() >= static_cast<size_t>(kMore);
  }));
  std::vector<int> expected(kMore);
  for (int k = 0; k < kMore; ++k) expected[k] = k;
  EXPECT_EQ(seen, expected);
}

// Notes the newest wavelength of sensor 1 of channel 1 after every decoded
// frame, holding the worker inside the first one until released, so that
// the frames sent meanwhile queue up behind it.
class SequenceObserver final : public FrameObserver {
 public:
  explicit SequenceObserver(const Tables& tables, size_t capacity) : tables_(tables) {
    seen_.reserve(capacity);  // the worker must not allocate
  }
  void FrameDecoded() noexcept override {
    std::unique_lock lock(mutex_);
    if (seen_.size() < seen_.capacity())
      seen_.push_back(tables_.sensors.LastWavelength[SensorIndex(0, 0)].load());
    paused_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  bool WaitPaused() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWaitLimit, [&] { return paused_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<float> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  const Tables& tables_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<float> seen_;
  bool paused_ = false;
  bool released_ = false;
};

// A burst far faster than the worker wakes: every frame of it is decoded, in
// the order sent, and counted once.
TEST(UdpLinkBatch, ABurstQueuedBehindTheWorkerIsDecodedWholeAndInOrder) {
  constexpr int kFrames = 500;  // many batches' worth
  LinkRig rig;
  SequenceObserver observer(*rig.tables, kFrames + 1);  // outlives the rig's worker
  rig.link.AddFrameObserver(observer);
  const int32_t port = FreeUdpPort();
  ASSERT_EQ(rig.link.Open(UdpRequest(port)).outcome, ToggleOutcome::Started);
  ASSERT_TRUE(rig.WaitOpen());
  UdpSender device(port);
  const auto frame = [](int k) { return V1Frame({{static_cast<uint16_t>(100 + k)}}); };
  ASSERT_TRUE(device.Send(frame(0)));
  if (!observer.WaitPaused()) {
    observer.Release();
    FAIL() << "the first frame was not decoded";
  }
  for (int k = 1; k <= kFrames; ++k) ASSERT_TRUE(device.Send(frame(k)));
  observer.Release();
  ASSERT_TRUE(WaitFor([&] { return rig.Decoded() == kFrames + 1u; })) << rig.Decoded();
  const LinkState& s = rig.link.State();
  EXPECT_EQ(s.ReceiveCount.load(), kFrames + 1);
  EXPECT_EQ(s.SystemDrops.load(), 0u);
  const std::vector<float> seen = observer.Seen();
  ASSERT_EQ(seen.size(), kFrames + 1u);
  for (int k = 0; k <= kFrames; ++k) {
    ASSERT_EQ(seen[k], seen[0] + static_cast<float>(k)) << "frame " << k;
  }
  EXPECT_EQ(rig.link.Close(), ToggleOutcome::Closed);
}

TEST(UdpLinkLifecycle, OperatorMistakesAreRefusedWithTheirMessageBox) {
  LinkRig rig;
  rig.tables->modes.ProtocolVersion = kProtocolV10;
  LinkRequest serial = SerialRequest("   ");
  serial.portIndex = 3;
  serial.protocolIndex = kProtocolV20;
  const ToggleResult noPort = rig.link.ToggleLink(serial);
  EXPECT_EQ(noPort.outcome, ToggleOutcome::Refused);
  EXPECT_EQ(noPort.messageBox, "请选择串口号.");
  EXPECT_EQ(rig.link.ComPortIndex(), -1);

  for (const char* text : {"", "0", "abc", "-7070", "99999"}) {
    LinkRequest udp = UdpRequest(0);
    udp.udpPortText = text;
    udp.protocolIndex = kProtocolV20;
    const ToggleResult r = rig.link.ToggleLink(udp);
    EXPECT_EQ(r.outcome, ToggleOutcome::Refused) << text;
    EXPECT_EQ(r.messageBox, "请输入端口号.") << text;
  }
  // Nothing was started and nothing taken from the refused requests.
  EXPECT_EQ(rig.link.Phase(), LinkPhase::Closed);
  EXPECT_EQ(rig.tables->modes.ProtocolVersion.load(), kProtocolV10);
  EXPECT_TRUE(rig.sink.Messages().empty());
}

// With no protocol chosen, a fresh station decodes as v1.0: a spectrum frame
// then carries no sample count, so no samples are stored.
TEST(UdpLinkLifecycle, NoProtocolChosenDecodesAsV10) {
  LinkRig rig;
  const int32_t port = FreeUdpPort();
  LinkRequest request = UdpRequest(port);
  request.protocolIndex = -1;
  ASSERT_EQ(rig.link.Open(request).outcome, ToggleOutcome::Started);
  ASSERT_TRUE(rig.WaitOpen());
  EXPECT_EQ(rig.tables->modes.ProtocolVersion.load(), kProtocolV10);
  UdpSender device(port);
  ASSERT_TRUE(device.Send(V11Spectrum(2, {30500, 30200, 30100})));
  ASSERT_TRUE(WaitFor([&] { return rig.Decoded() == 1; }));
  EXPECT_EQ(rig.tables->ChannelPresent[2].load(), 1);
  EXPECT_EQ(rig.tables->trend.TrendLast(SensorIndex(2, 0)), 0);
}

TEST(UdpLinkLifecycle, PortInUseFailsWithTheBindTextAndASecondPressRetries) {
  LinkRig rig;
  const int32_t port = FreeUdpPort();
  {
    UdpLink holder;
    NullMessageSink quiet;
    ASSERT_TRUE(holder.OpenUdp(port, quiet));
    ASSERT_EQ(rig.link.ToggleLink(UdpRequest(port)).outcome, ToggleOutcome::Started);
    ASSERT_TRUE(WaitFor([&] { return !rig.sink.Messages().empty(); }));
    EXPECT_TRUE(rig.WaitClosedAfterFailure());
    const std::vector<RecordingSink::Message> expected{
        {WindowMessage::StatusText, "Bind failed with error code:" + std::to_string(EADDRINUSE)}};
    EXPECT_EQ(rig.sink.Messages(), expected);
    EXPECT_EQ(rig.link.State().ReceiveRunning.load(), 0);
  }
  rig.sink.Clear();
  ASSERT_EQ(rig.link.ToggleLink(UdpRequest(port)).outcome, ToggleOutcome::Started);
  EXPECT_TRUE(rig.WaitOpen());
}

class UdpTraffic : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = FreeUdpPort();
    ASSERT_EQ(rig_.link.Open(UdpRequest(port_, ipFilter_)).outcome, ToggleOutcome::Started);
    ASSERT_TRUE(rig_.WaitOpen());
    rig_.sink.Clear();
  }
  LinkRig rig_;
  int32_t port_ = 0;
  std::string ipFilter_;
};

TEST_F(UdpTraffic, FramesSplitOverAndPackedIntoDatagramsAreAllDecoded) {
  UdpSender device(port_);
  // Three frames in one datagram: the last one too, complete by its header.
  ASSERT_TRUE(device.Send(Concat({kFrameA, kFrameB, kFrameA})));
  ASSERT_TRUE(WaitFor([&] { return rig_.Decoded() == 3; }));
  // One frame split over three datagrams, each byte run arriving separately.
  const Bytes f = kFrameB;
  ASSERT_TRUE(device.Send(f.data(), 1));
  ASSERT_TRUE(device.Send(f.data() + 1, 4));
  ASSERT_TRUE(device.Send(f.data() + 5, f.size() - 5));
  ASSERT_TRUE(WaitFor([&] { return rig_.Decoded() == 4; }));
  ASSERT_TRUE(device.Send(kFrameA));
  ASSERT_TRUE(WaitFor([&] { return rig_.Decoded() == 5; }));

  const LinkState& s = rig_.link.State();
  EXPECT_EQ(s.ReceiveCount.load(), 5);
  EXPECT_EQ(s.DataArrived.load(), 1);
  // The last frame sent (A) is decoded too.
  EXPECT_EQ(rig_.tables->sensors.LastWavelength[SensorIndex(0, 0)].load(), 1510100.0f);
  EXPECT_EQ(rig_.tables->sensors.LastWavelength[SensorIndex(1, 0)].load(), 1510300.0f);
  EXPECT_EQ(s.LastSourceAddress(), "127.0.0.1");
  EXPECT_TRUE(rig_.sink.Messages().empty());
}

TEST_F(UdpTraffic, DataResetsTheIdleWatchAndAFailedReceiveDoesNot) {
  LinkState& s = rig_.link.State();
  s.IdleTicks = 57;
  s.IdleReset = 1;
  UdpSender device(port_);
  const Bytes oversize(kUdpDatagramCapacity + 1, 0x11);
  ASSERT_TRUE(device.Send(oversize));
  ASSERT_TRUE(WaitFor([&] { return s.ReceiveErrors.load() == 1; }));
  EXPECT_EQ(rig_.sink.StatusTexts(), std::vector<std::string>{"recvfrom() failed with error code:" +
                                                              std::to_string(EMSGSIZE)});
  EXPECT_EQ(s.ReceiveCount.load(), 0);
  EXPECT_EQ(s.DataArrived.load(), 0);
  EXPECT_EQ(s.IdleTicks.load(), 57);
  EXPECT_EQ(s.IdleReset.load(), 1);

  // Exactly the limit arrives whole: filler (dropped before the first marker)
  // and then frames, all decoded at once.
  constexpr size_t kFrames = 900;
  Bytes full(kUdpDatagramCapacity - kFrames * kFrameA.size(), 0x00);
  for (size_t i = 0; i < kFrames; ++i) full.insert(full.end(), kFrameA.begin(), kFrameA.end());
  ASSERT_EQ(full.size(), kUdpDatagramCapacity);
  ASSERT_TRUE(device.Send(full));
  ASSERT_TRUE(WaitFor([&] { return s.ReceiveCount.load() == 1; }));
  EXPECT_TRUE(WaitFor([&] { return rig_.Decoded() == kFrames; }));
  EXPECT_EQ(s.DataArrived.load(), 1);
  EXPECT_EQ(s.IdleTicks.load(), 0);
  EXPECT_EQ(s.IdleReset.load(), 0);
}

TEST_F(UdpTraffic, AnEmptyDatagramOnlyNamesItsSender) {
  LinkState& s = rig_.link.State();
  UdpSender device(port_, "127.0.0.3");
  ASSERT_TRUE(device.Send(nullptr, 0));
  ASSERT_TRUE(WaitFor([&] { return s.SourceChanged.load() == 1; }));
  EXPECT_EQ(s.LastSourceAddress(), "127.0.0.3");
  EXPECT_EQ(s.ReceiveCount.load(), 0);
  EXPECT_EQ(s.DataArrived.load(), 0);
  EXPECT_EQ(rig_.Decoded(), 0u);
  EXPECT_TRUE(rig_.sink.Messages().empty());
}

TEST_F(UdpTraffic, AlternatingSendersChangeTheSourceEveryTime) {
  LinkState& s = rig_.link.State();
  UdpSender first(port_, "127.0.0.1");
  UdpSender second(port_, "127.0.0.2");
  for (int i = 0; i < 6; ++i) {
    const UdpSender& sender = i % 2 == 0 ? first : second;
    const char* expected = i % 2 == 0 ? "127.0.0.1" : "127.0.0.2";
    s.SourceChanged = 0;  // what the refresh pass does after showing it
    ASSERT_TRUE(sender.Send(kFrameA));
    ASSERT_TRUE(WaitFor([&] { return s.SourceChanged.load() == 1; })) << i;
    EXPECT_EQ(s.LastSourceAddress(), expected);
  }
  // The same sender again leaves the flag alone.
  s.SourceChanged = 0;
  ASSERT_TRUE(second.Send(kFrameA));
  ASSERT_TRUE(WaitFor([&] { return s.ReceiveCount.load() == 7; }));
  EXPECT_EQ(s.SourceChanged.load(), 0);
}

class FilteredUdpTraffic : public UdpTraffic {
 protected:
  FilteredUdpTraffic() { ipFilter_ = "127.0.0.2"; }
};

TEST_F(FilteredUdpTraffic, OnlyTheNamedSenderIsHeardOthersAreCountedAndReported) {
  LinkState& s = rig_.link.State();
  UdpSender device(port_, "127.0.0.2");
  UdpSender stranger(port_, "127.0.0.5");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(stranger.Send(kFrameB));
  ASSERT_TRUE(device.Send(Concat({kFrameA, kFrameA})));
  ASSERT_TRUE(WaitFor([&] { return rig_.Decoded() == 2 && s.ForeignDatagrams.load() == 3; }));
  EXPECT_EQ(s.ReceiveCount.load(), 1);
  EXPECT_EQ(s.LastSourceAddress(), "127.0.0.2");
  EXPECT_EQ(rig_.tables->sensors.LastWavelength[SensorIndex(0, 0)].load(), 1510100.0f);
  // The count reaches the status field, at most once a second, with the latest total.
  ASSERT_TRUE(WaitFor([&] { return HasStatus(rig_.sink, "Ignored 3 datagram(s)"); }));
  const std::vector<std::string> texts = rig_.sink.StatusTexts();
  EXPECT_LE(texts.size(), 2u);
  EXPECT_EQ(texts.back(),
            "Ignored 3 datagram(s) from senders other than 127.0.0.2 (last from 127.0.0.5).");
}

TEST(UdpLinkLifecycle, ClosingDuringABurstStopsPromptlyAndCleanly) {
  LinkRig rig;
  const int32_t port = FreeUdpPort();
  std::atomic<bool> sending{true};
  std::thread device([&] {
    UdpSender sender(port);
    const Bytes frames = Concat({kFrameA, kFrameB, kFrameA, kFrameB});
    for (int i = 0; i < 2000000 && sending.load(); ++i) sender.Send(frames);
  });
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_EQ(rig.link.Open(UdpRequest(port)).outcome, ToggleOutcome::Started);
    ASSERT_TRUE(rig.WaitOpen());
    ASSERT_TRUE(WaitFor([&] { return rig.Decoded() > 0; }));
    EXPECT_EQ(rig.link.Close(), ToggleOutcome::Closed);
    const uint64_t afterClose = rig.Decoded();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(rig.Decoded(), afterClose);  // nothing is read once Close returned
  }
  sending = false;
  device.join();
}

// Frames a millisecond apart: the worker takes them a few at a time, yet each
// frame keeps the time its datagram arrived, not the time it was decoded.
TEST(UdpLinkTimes, EachFrameKeepsTheTimeItsDatagramArrived) {
  LinkRig rig;
  const int32_t port = FreeUdpPort();
  ASSERT_EQ(rig.link.Open(UdpRequest(port)).outcome, ToggleOutcome::Started);
  ASSERT_TRUE(rig.WaitOpen());
  UdpSender device(port);
  constexpr int kFrames = 40;
  const uint64_t first = rig.tables->frameTimes.CurrentFrame() + 1;
  std::vector<std::pair<int64_t, int64_t>> sent;  // before and after each send
  for (int k = 0; k < kFrames; ++k) {
    const int64_t before = FrameTimes::Now();
    ASSERT_TRUE(device.Send(k % 2 == 0 ? kFrameA : kFrameB));
    sent.emplace_back(before, FrameTimes::Now());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(WaitFor([&] { return rig.Decoded() >= kFrames; }));
  for (int k = 0; k < kFrames; ++k) {
    SCOPED_TRACE(k);
    const std::optional<int64_t> at = rig.tables->frameTimes.ReceivedAt(first + k);
    ASSERT_TRUE(at.has_value());
    EXPECT_GE(*at, sent[static_cast<size_t>(k)].first);
    EXPECT_LE(*at, sent[static_cast<size_t>(k)].second);
  }
  EXPECT_EQ(rig.link.Close(), ToggleOutcome::Closed);
}

}  // namespace
}  // namespace fbg::test
