// The publisher against a real mosquitto broker started by the test on a
// free loopback port: plain, with password authentication, with TLS, and
// with the broker killed and started again while publishing.

#include "publish/publisher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "publish/publish_checks.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/recording_sink.h"
#include "tests/support/tcp_stand_ins.h"
#include "tests/support/temp_dir.h"

namespace fbg {
namespace {

using namespace std::chrono_literals;
using test::MosquittoBroker;
using test::MqttSubscriber;

// The topic prefix of every test. The subscribers' filters show the publisher adding /readings,
// /status and /sensors under it.
constexpr char kPrefix[] = "test/station";

// In sample i the times are 1 ms apart from a fixed epoch, and channel 1 has a wavelength and
// value that grow with i. Channel 4 has only its third slot, so the sensors payload counts 1 and
// 3.
std::unique_ptr<RecordSample> Sample(int i) {
  auto s = std::make_unique<RecordSample>();
  *s = RecordSample{};
  s->time.epochNs = 1'700'000'000'000'000'000 + int64_t{i} * 1'000'000;
  s->channelPresent[0] = 1;
  s->channelPresent[3] = 1;
  s->wavelength[0] = 1550000.0f + static_cast<float>(i);
  s->value[0] = static_cast<float>(i) * 0.5f;
  s->wavelength[SensorIndex(3, 2)] = 1530000.0f;
  return s;
}

// Offers samples from..to-1 in order. As the spool tests show, the sequence numbers the subscriber
// sees come from the publisher's own counter, not from i.
void OfferSamples(Publisher& p, int from, int to) {
  for (int i = from; i < to; ++i) {
    p.Offer(*Sample(i));
    // The queue holds kPublishQueueSlots; a burst in a test must not overflow it.
    if ((i + 1) % 256 == 0) std::this_thread::sleep_for(20ms);
  }
}

// A config for a started broker: its own URL, the test prefix, the given QoS and the station "st".
PublishConfig Config(const MosquittoBroker& broker, int qos = 1) {
  PublishConfig c;
  c.broker = *ParseBrokerUrl(broker.Url());
  c.topicPrefix = kPrefix;
  c.qos = qos;
  c.station = "st";
  return c;
}

// Sequence numbers of the received readings (json "seq"), in arrival order.
std::vector<uint64_t> Sequences(const std::vector<MqttSubscriber::Message>& messages) {
  std::vector<uint64_t> out;
  for (const auto& m : messages) {
    if (m.topic != std::string(kPrefix) + "/readings") continue;
    // Reads the number after "seq": in each readings payload, and stoull stops at the comma that
    // follows it.
    const size_t at = m.payload.find("\"seq\":");
    out.push_back(std::stoull(m.payload.substr(at + 6)));
  }
  return out;
}

// Every number of 0..n-1 at least once, first arrivals in order.
void ExpectAllInOrder(const std::vector<uint64_t>& seqs, uint64_t n) {
  std::vector<uint64_t> first;
  std::set<uint64_t> seen;
  for (uint64_t s : seqs) {
    // Only first arrivals count, because a reconnect may deliver some messages twice. They must be
    // exactly 0, 1, ..., n-1.
    if (seen.insert(s).second) first.push_back(s);
  }
  ASSERT_EQ(first.size(), n);
  for (uint64_t i = 0; i < n; ++i) ASSERT_EQ(first[i], i);
}

// Polls every 5 ms until done() holds or the timeout passes, and returns whether it held.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

::testing::AssertionResult Started(Publisher& p, const PublishConfig& c) {
  // Turns a failed Start into a test failure that carries its reason.
  const Status started = p.Start(c);
  if (started) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << started.Reason();
}

class PublisherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips every test of this fixture on machines without the broker program.
    if (!test::MosquittoInstalled()) GTEST_SKIP() << "mosquitto is not installed";
  }
};

TEST_F(PublisherTest, EveryQosDeliversEverySampleInOrderWithRetainedStatusAndSensors) {
  MosquittoBroker broker;
  ASSERT_TRUE(broker.Start());
  // One broker serves all three QoS levels, with a fresh subscriber and publisher in each round,
  // so each round's counts start at zero.
  for (int qos = 0; qos <= 2; ++qos) {
    SCOPED_TRACE("QoS " + std::to_string(qos));
    MqttSubscriber sub;
    ASSERT_TRUE(sub.Connect(broker.port(), std::string(kPrefix) + "/#"));
    test::RecordingSink sink;
    Publisher p(sink);
    ASSERT_TRUE(Started(p, Config(broker, qos)));
    OfferSamples(p, 0, 300);
    // 300 samples fit in the queue, because OfferSamples pauses after every 256.
    ASSERT_TRUE(WaitUntil([&] { return Sequences(sub.Messages()).size() >= 300; }, 10s))
        << Sequences(sub.Messages()).size() << " received; " << PublisherStatusText(p.Status())
        << "; " << (sink.StatusTexts().empty() ? "" : sink.StatusTexts().back());
    // The delivered count may trail what the subscriber has already seen, hence a second wait.
    EXPECT_TRUE(WaitUntil([&] { return p.Status().delivered == 300; }, 5s));
    p.Stop();
    ASSERT_TRUE(WaitUntil(
        [&] {
          const auto m = sub.Messages();
          // The live "offline" of this stop (a retained one may be left from before).
          return std::any_of(m.begin(), m.end(),
                             [](const auto& x) { return x.payload == "offline" && !x.retained; });
        },
        5s));
    const auto messages = sub.Messages();
    const auto seqs = Sequences(messages);
    EXPECT_EQ(seqs.size(), 300u);
    ExpectAllInOrder(seqs, 300);
    const std::string firstReading = std::string(kPrefix) + "/readings";
    const auto reading = std::find_if(messages.begin(), messages.end(),
                                      [&](const auto& m) { return m.topic == firstReading; });
    // The first readings message starts with the first sample's time, sequence 0, and channel 1
    // under the key "1".
    EXPECT_EQ(reading->payload.substr(0, 61),
              R"({"time":"2023-11-14T22:13:20.000000Z","seq":0,"ch":{"1":{"wl")");
    std::vector<std::string> status;
    std::string sensors;
    for (const auto& m : messages) {
      if (m.topic == std::string(kPrefix) + "/status") status.push_back(m.payload);
      if (m.topic == std::string(kPrefix) + "/sensors") sensors = m.payload;
    }
    ASSERT_FALSE(status.empty());
    // The status topic ends with this stop's offline and holds an online from the start.
    EXPECT_EQ(status.back(), "offline");
    EXPECT_NE(std::find(status.begin(), status.end(), "online"), status.end());
    // From Sample's slots, channel 1 counts one sensor and channel 4 counts three.
    EXPECT_EQ(sensors,
              R"({"format":"json","channels":[{"ch":1,"sensors":1},{"ch":4,"sensors":3}]})");
    const auto st = p.Status();
    // On a broker that stays up, nothing is left spooled, dropped or overflowed.
    EXPECT_EQ(st.spooled, 0u);
    EXPECT_EQ(st.dropped, 0u);
    EXPECT_EQ(st.overflowed, 0u);
  }
  // The retained messages are there for a late subscriber.
  MqttSubscriber late;
  // The + filter matches only one level under the prefix, so the late subscriber gets the two
  // retained messages, status and sensors.
  ASSERT_TRUE(late.Connect(broker.port(), std::string(kPrefix) + "/+"));
  ASSERT_TRUE(late.WaitFor(2, 3s));
  for (const auto& m : late.Messages()) EXPECT_TRUE(m.retained) << m.topic;
}

TEST_F(PublisherTest, PasswordIsCheckedWrongOneIsAClearErrorAndTheSpoolIsKept) {
  test::BrokerOptions options;
  options.user = "station";
  options.password = "s3cret pass";
  MosquittoBroker broker(options);
  ASSERT_TRUE(broker.Start());
  test::TempDir dir;
  MqttSubscriber sub;
  // The subscriber logs in with the right credentials, so a count of zero later shows that the
  // publisher got nothing through.
  ASSERT_TRUE(sub.Connect(broker.port(), std::string(kPrefix) + "/#", "station", "s3cret pass"));
  {
    test::RecordingSink sink;
    Publisher p(sink);
    PublishConfig c = Config(broker);
    c.user = "station";
    c.password = "wrong";
    c.spoolDir = (dir / "spool").string();
    // Start itself succeeds. The broker's refusal comes later and shows as the state Refused.
    ASSERT_TRUE(Started(p, c));
    OfferSamples(p, 0, 50);
    ASSERT_TRUE(WaitUntil([&] { return p.Status().state == PublisherState::Refused; }, 5s));
    // While the publisher is refused, all 50 samples go into the spool.
    ASSERT_TRUE(WaitUntil([&] { return p.Status().spooled == 50; }, 5s));
    p.Stop();
    // A short pause, so that any late delivery would have reached the subscriber.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sub.Count(), 0u);
    const auto texts = sink.StatusTexts();
    const bool said = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
      return t.find("refused") != std::string::npos;
    });
    EXPECT_TRUE(said);
    // No status text may contain the wrong password.
    for (const auto& t : texts) EXPECT_EQ(t.find("wrong"), std::string::npos) << t;
    const bool kept = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
      // The stop must say that the 50 undelivered messages are kept.
      return t.find("50 messages not delivered are kept") != std::string::npos;
    });
    EXPECT_TRUE(kept);
  }
  // The right password delivers what the spool kept, then the new samples.
  test::RecordingSink sink;
  Publisher p(sink);
  PublishConfig c = Config(broker);
  c.user = "station";
  c.password = "s3cret pass";
  c.spoolDir = (dir / "spool").string();
  ASSERT_TRUE(Started(p, c));
  // The new publisher finds the 50 spooled messages when it starts, before any offer.
  EXPECT_EQ(p.Status().resumed, 50u);
  OfferSamples(p, 0, 10);
  // 50 from the spool plus 10 new ones: sequence numbers 0 to 59, with the spool's messages first.
  ASSERT_TRUE(WaitUntil([&] { return Sequences(sub.Messages()).size() >= 60; }, 10s));
  p.Stop();
  ExpectAllInOrder(Sequences(sub.Messages()), 60);
}

TEST_F(PublisherTest, TlsWithTheTestsOwnCertificateAuthority) {
  test::BrokerOptions options;
  options.tls = true;
  MosquittoBroker broker(options);
  ASSERT_TRUE(broker.Start());
  MqttSubscriber sub;
  // The subscriber also verifies the broker with the test CA, and logs in with an empty user and
  // password.
  ASSERT_TRUE(sub.Connect(broker.port(), std::string(kPrefix) + "/readings", {}, {},
                          broker.CaFile().string()));
  test::RecordingSink sink;
  Publisher p(sink);
  PublishConfig c = Config(broker);
  // The publisher can trust the broker only through this CA file.
  c.caFile = broker.CaFile().string();
  ASSERT_TRUE(Started(p, c));
  OfferSamples(p, 0, 100);
  EXPECT_TRUE(WaitUntil([&] { return p.Status().delivered == 100; }, 10s));
  EXPECT_EQ(p.Status().state, PublisherState::Connected);
  ASSERT_TRUE(sub.WaitFor(100, 5s));
  ExpectAllInOrder(Sequences(sub.Messages()), 100);
  p.Stop();
}

// A broker whose certificate cannot be trusted is refused, and the status
// line and the posted text say why, in the certificate's terms.
TEST_F(PublisherTest, RefusedCertificateIsARefusalWithItsReason) {
  test::BrokerOptions trusted;
  trusted.tls = true;
  // This broker is never started. Only its CA file is used, as the CA of another broker.
  MosquittoBroker ca(trusted);  // only its CA is used
  test::BrokerOptions misnamed = trusted;
  misnamed.certificateNames = "DNS:elsewhere.example";
  const struct {
    test::BrokerOptions options;
    bool ownCa;  // the broker's own CA, or another one
    const char* reason;
  } rows[] = {
      // OpenSSL's reason follows in brackets.
      {trusted, false, "the broker's certificate is not trusted ("},
      {misnamed, true,
       "the broker's certificate is not made out to 127.0.0.1 (host name mismatch)"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.reason);
    MosquittoBroker broker(r.options);
    ASSERT_TRUE(broker.Start());
    test::TempDir dir;
    test::RecordingSink sink;
    Publisher p(sink);
    PublishConfig c = Config(broker);
    // Either the broker's own CA, so that only the name check can fail, or the unrelated CA, so
    // that the chain is not trusted.
    c.caFile = (r.ownCa ? broker.CaFile() : ca.CaFile()).string();
    c.spoolDir = (dir / "spool").string();
    ASSERT_TRUE(Started(p, c));
    OfferSamples(p, 0, 10);
    // The refused flag is set once verification fails.
    ASSERT_TRUE(WaitUntil([&] { return p.Status().refused; }, 10s))
        << PublisherStatusText(p.Status());
    const PublisherStatus st = p.Status();
    EXPECT_EQ(st.state, PublisherState::Refused);
    EXPECT_TRUE(st.tlsRefused);
    // Only the start of the reason is compared, because the first row leaves the bracketed detail
    // open.
    EXPECT_EQ(st.reason.rfind(r.reason, 0), 0u) << st.reason;
    // The status text puts the reason in brackets and then gives the delivered count.
    EXPECT_EQ(PublisherStatusText(st).rfind(
                  "MQTT: connection refused (" + st.reason + "), 0 delivered", 0),
              0u)
        << PublisherStatusText(st);
    EXPECT_EQ(st.delivered, 0u);
    p.Stop();
    EXPECT_TRUE(p.Status().refused);  // still said at the end, for the exit status
    const auto texts = sink.StatusTexts();
    // The posted text names the host and port, gives the reason, and says the messages stay in the
    // spool.
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "MQTT: cannot connect to 127.0.0.1:" + std::to_string(broker.port()) +
                            ": " + st.reason + " (messages stay in the spool)"),
              texts.end());
  }
}

TEST_F(PublisherTest, BrokerKilledAndStartedAgainLosesNothing) {
  test::BrokerOptions options;
  // A persistent broker and a fixed client id for the subscriber, so that the subscription
  // outlives the kill.
  options.persistent = true;
  MosquittoBroker broker(options);
  ASSERT_TRUE(broker.Start());
  test::TempDir dir;
  MqttSubscriber sub("fbg-test-subscriber");
  ASSERT_TRUE(sub.Connect(broker.port(), std::string(kPrefix) + "/readings"));
  test::RecordingSink sink;
  Publisher p(sink);
  PublishConfig c = Config(broker);
  c.spoolDir = (dir / "spool").string();
  ASSERT_TRUE(Started(p, c));
  OfferSamples(p, 0, 200);
  ASSERT_TRUE(sub.WaitFor(200, 10s));
  // The broker has saved the subscriber's session (its first save is after it).
  ASSERT_TRUE(
      WaitUntil([&] { return std::filesystem::exists(broker.dir() / "mosquitto.db"); }, 10s));
  // From here on the publisher cannot reach the broker, so the next 400 samples must go into the
  // spool.
  broker.Kill();
  OfferSamples(p, 200, 600);
  // At least 400 spooled, which is samples 200 to 599.
  ASSERT_TRUE(WaitUntil([&] { return p.Status().spooled >= 400; }, 5s));
  EXPECT_NE(p.Status().state, PublisherState::Connected);
  // The broker is back, and the publisher must reconnect by itself and drain the spool.
  ASSERT_TRUE(broker.Start());
  OfferSamples(p, 600, 700);
  // The delivered count covers the first 200, the 400 from the spool and the 100 new ones: 700 in
  // all.
  ASSERT_TRUE(WaitUntil([&] { return p.Status().delivered >= 700; }, 30s)) << p.Status().delivered;
  ASSERT_TRUE(WaitUntil(
      [&] {
        // Counts distinct sequence numbers, because QoS 1 may deliver some of them twice.
        std::set<uint64_t> s;
        for (uint64_t x : Sequences(sub.Messages())) s.insert(x);
        return s.size() >= 700;
      },
      30s))
      << Sequences(sub.Messages()).size() << " received; " << PublisherStatusText(p.Status());
  p.Stop();
  ExpectAllInOrder(Sequences(sub.Messages()), 700);
  const auto st = p.Status();
  EXPECT_EQ(st.dropped, 0u);
  EXPECT_EQ(st.lost, 0u);
  EXPECT_EQ(st.spooled, 0u);
  EXPECT_GE(st.reconnects, 2u);
}

TEST_F(PublisherTest, BrokerNeverReachableKeepsEverythingInTheSpool) {
  test::TempDir dir;
  // A free port with nothing listening on it, so each connection attempt is refused at once.
  const int port = test::FreeTcpPort();
  test::RecordingSink sink;
  Publisher p(sink);
  PublishConfig c;
  c.broker.host = "127.0.0.1";
  c.broker.port = static_cast<uint16_t>(port);
  c.topicPrefix = kPrefix;
  c.spoolDir = (dir / "spool").string();
  std::string error;
  // Start succeeds without a broker, because connecting goes on in the background.
  ASSERT_TRUE(Started(p, c));
  OfferSamples(p, 0, 120);
  ASSERT_TRUE(WaitUntil([&] { return p.Status().spooled == 120; }, 5s));
  p.Stop();
  const auto texts = sink.StatusTexts();
  ASSERT_FALSE(texts.empty());
  // The first posted text names the address the publisher tried.
  EXPECT_NE(texts.front().find("cannot connect to 127.0.0.1:" + std::to_string(port)),
            std::string::npos)
      << texts.front();
  // The system's error text for the refused connection is passed through.
  EXPECT_NE(texts.front().find("Connection refused"), std::string::npos) << texts.front();
  // A second Spool on the same folder, opened after the stop, reads the pending count back from
  // disk.
  Spool spool;
  ASSERT_TRUE(spool.Open(c.spoolDir, kDefaultSpoolMaxBytes, &error));
  EXPECT_EQ(spool.Counts().pending, 120u);
}

// A sink that holds the thread that posts the first "cannot connect" until
// told to let go: the publisher's thread, between two of its passes.
class HoldingSink final : public MessageSink {
 public:
  // Only the first post containing "cannot connect" blocks, until Release. Other texts and later
  // matches return at once.
  void Post(WindowMessage, std::string_view text) noexcept override {
    if (text.find("cannot connect") == std::string_view::npos) return;
    std::unique_lock lock(mutex_);
    if (held_) return;
    held_ = true;
    changed_.notify_all();
    // Waits with the mutex unlocked, so that WaitUntilHeld and Release can run meanwhile.
    changed_.wait(lock, [this] { return released_; });
  }
  bool WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    // Returns false after 10 s if no connection failure was ever posted.
    return changed_.wait_for(lock, 10s, [this] { return held_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

// More alarm events than may wait while the publisher's thread is held: the
// first kMaxPendingAlarmMessages go into the spool, the rest are counted and
// said in the status text, none vanishes.
TEST_F(PublisherTest, AlarmMessagesBeyondWhatMayWaitAreCounted) {
  // A free port with nothing listening on it, so the publisher's thread soon posts "cannot
  // connect".
  const int port = test::FreeTcpPort();
  HoldingSink sink;
  Publisher p(sink);
  PublishConfig c;
  c.broker.host = "127.0.0.1";
  c.broker.port = static_cast<uint16_t>(port);
  c.topicPrefix = kPrefix;
  ASSERT_TRUE(Started(p, c));
  // The publisher's thread is now stuck in Post, so nothing takes the waiting alarm messages.
  ASSERT_TRUE(sink.WaitUntilHeld());
  constexpr uint64_t kBeyond = 300;
  AlarmEvent e;
  e.level = AlarmLevel::Hi;
  e.value = 12.5f;
  e.limit = 10.0f;
  // 300 more events than may wait, each with a time of its own.
  for (uint64_t i = 0; i < kMaxPendingAlarmMessages + kBeyond; ++i) {
    e.timeNs = 1'700'000'000'000'000'000 + static_cast<int64_t>(i);
    p.AlarmEventHappened(e);
  }
  // The overflow is counted at once on the offering thread, while the publisher's thread is still
  // held.
  EXPECT_EQ(p.Status().alarmsOverflowed, kBeyond);
  sink.Release();
  // Once the thread is released, exactly the messages that were allowed to wait end up in the
  // spool, because no broker answers.
  ASSERT_TRUE(WaitUntil([&] { return p.Status().spooled == kMaxPendingAlarmMessages; }, 10s))
      << PublisherStatusText(p.Status());
  const PublisherStatus s = p.Status();
  EXPECT_EQ(s.alarmsOverflowed, kBeyond);
  // The overflow stays visible in the status text after the release.
  EXPECT_NE(PublisherStatusText(s).find(", 300 alarm messages not queued"), std::string::npos)
      << PublisherStatusText(s);
  p.Stop();
}

// Whether any posted status text contains the given words.
bool Said(const test::RecordingSink& sink, const std::string& words) {
  const auto texts = sink.StatusTexts();
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(words) != std::string::npos; });
}

// The spool folder deleted while the broker is away. With the broker back
// in time, the messages of the deleted files still go out from their open
// files, and new ones from the folder made again; without it, they are
// counted as lost at the stop, once, and their numbers are not given again.
TEST_F(PublisherTest, SpoolFolderDeletedWhileTheBrokerIsAwayDeliversWhatItCanAndCountsTheRest) {
  test::BrokerOptions options;
  options.persistent = true;
  MosquittoBroker broker(options);
  ASSERT_TRUE(broker.Start());
  MqttSubscriber sub("fbg-test-spool-subscriber");
  ASSERT_TRUE(sub.Connect(broker.port(), std::string(kPrefix) + "/readings"));
  // Waits for the broker's saved session before the kill, so that the subscription is still there
  // after the restart.
  ASSERT_TRUE(
      WaitUntil([&] { return std::filesystem::exists(broker.dir() / "mosquitto.db"); }, 10s));
  // The broker stays down for this whole phase, so every sample goes into the spool.
  broker.Kill();
  test::TempDir dir;
  PublishConfig c = Config(broker);
  c.spoolDir = (dir / "spool").string();
  {
    test::RecordingSink sink;
    Publisher p(sink);
    ASSERT_TRUE(Started(p, c));
    OfferSamples(p, 0, 300);
    ASSERT_TRUE(WaitUntil([&] { return p.Status().spooled == 300; }, 5s));
    // The folder is deleted under the running publisher, while its segment files are still open.
    std::filesystem::remove_all(c.spoolDir);
    ASSERT_TRUE(
        WaitUntil([&] { return Said(sink, "was deleted: made again for new messages"); }, 5s));
    // Samples 300 to 399 go into the new folder.
    OfferSamples(p, 300, 400);
    ASSERT_TRUE(WaitUntil([&] { return p.Status().spooled == 400; }, 5s));
    ASSERT_TRUE(broker.Start());
    // With the broker back, both the deleted files' messages and the new ones are delivered: 400
    // in all.
    ASSERT_TRUE(WaitUntil([&] { return p.Status().delivered >= 400; }, 30s))
        << PublisherStatusText(p.Status());
    ASSERT_TRUE(WaitUntil(
        [&] {
          std::set<uint64_t> seen;
          for (uint64_t x : Sequences(sub.Messages())) seen.insert(x);
          return seen.size() >= 400;
        },
        30s))
        << Sequences(sub.Messages()).size() << " received";
    p.Stop();
    ExpectAllInOrder(Sequences(sub.Messages()), 400);
    // Nothing is counted as damaged, because every message got out.
    EXPECT_EQ(p.Status().damaged, 0u);
    EXPECT_EQ(p.Status().spooled, 0u);
  }
  // In the second phase the broker stays down until after the stop, so the messages of the deleted
  // files cannot go out.
  broker.Kill();
  {
    test::RecordingSink sink;
    Publisher p(sink);
    ASSERT_TRUE(Started(p, c));
    OfferSamples(p, 0, 100);
    ASSERT_TRUE(WaitUntil([&] { return p.Status().spooled == 100; }, 5s));
    std::filesystem::remove_all(c.spoolDir);
    ASSERT_TRUE(WaitUntil([&] { return Said(sink, "was deleted: made again"); }, 5s));
    p.Stop();
    // At the stop, the 100 messages of the deleted files are counted as damaged.
    EXPECT_EQ(p.Status().damaged, 100u);
    EXPECT_EQ(p.Status().spooled, 0u);
    EXPECT_TRUE(Said(sink, "100 messages of deleted segment files not delivered are lost"));
    // No text may claim that the lost messages are still kept in the spool.
    EXPECT_FALSE(Said(sink, "kept in the spool"));
    EXPECT_NE(PublisherStatusText(p.Status()).find("100 lost (spool damaged or deleted)"),
              std::string::npos);
  }
  // In the third phase a fresh publisher starts on the same folder, with the broker back.
  ASSERT_TRUE(broker.Start());
  test::RecordingSink sink;
  Publisher p(sink);
  ASSERT_TRUE(Started(p, c));
  // The folder that was made again holds nothing to resume, and the loss is not counted a second
  // time.
  EXPECT_EQ(p.Status().resumed, 0u);
  EXPECT_EQ(p.Status().damaged, 0u);  // counted once, by the run that lost them
  OfferSamples(p, 0, 10);
  ASSERT_TRUE(WaitUntil([&] { return p.Status().delivered == 10; }, 30s));
  p.Stop();
  // 400 from the first run plus 10 from this one reach the subscriber, and the second run's 100
  // never do.
  ASSERT_TRUE(WaitUntil([&] { return Sequences(sub.Messages()).size() >= 410; }, 10s));
  // The numbers of the lost messages are not given again.
  const auto seqs = Sequences(sub.Messages());
  // Sequence numbers 0 to 399 went out in the first run, 400 to 499 were lost in the second, and
  // 500 to 509 went out in the third. So the highest is 509, and 400 never arrives.
  EXPECT_EQ(*std::max_element(seqs.begin(), seqs.end()), 509u);
  EXPECT_EQ(std::count(seqs.begin(), seqs.end(), 400u), 0);
}

// A firewall that drops packets: the connection attempt never ends by
// itself. Samples go on into the spool, not piling up in the queue, the
// attempt is given up after kConnectTimeout with that reason, and a stop does
// not wait for the network.
TEST_F(PublisherTest, SilentEndpointNeitherHoldsTheSpoolNorTheStop) {
  // An endpoint that never answers a connection attempt.
  test::SilentTcpEndpoint silent;
  ASSERT_TRUE(silent.Silent());
  test::TempDir dir;
  test::RecordingSink sink;
  Publisher p(sink);
  PublishConfig c;
  c.broker.host = "127.0.0.1";
  c.broker.port = static_cast<uint16_t>(silent.port());
  c.topicPrefix = kPrefix;
  c.spoolDir = (dir / "spool").string();
  std::string error;
  ASSERT_TRUE(Started(p, c));
  // More than the queue holds, in one go: only a running publisher thread
  // makes room.
  for (int round = 0; round < 4; ++round) {
    // Four rounds of 400 make 1600 samples, more than the queue holds, with 100 ms pauses between
    // the rounds.
    OfferSamples(p, round * 400, round * 400 + 400);
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(WaitUntil([&] { return p.Status().spooled == 1600; }, 5s))
      << PublisherStatusText(p.Status());
  // None was dropped from the queue, so the publisher's thread kept taking samples while it was
  // still connecting.
  EXPECT_EQ(p.Status().overflowed, 0u);
  // Still Connecting: the spool filled up while the attempt was pending.
  EXPECT_EQ(p.Status().state, PublisherState::Connecting);
  ASSERT_TRUE(
      WaitUntil([&] { return p.Status().reason == "no answer within 10 s"; }, kConnectTimeout + 5s))
      << PublisherStatusText(p.Status());
  EXPECT_FALSE(p.Status().refused);  // tried again: the network may come back
  const auto stopping = std::chrono::steady_clock::now();
  p.Stop();
  // The stop must return within 5 s, even while a connection attempt may still be pending.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 5s);
  const auto texts = sink.StatusTexts();
  // The posted text says that the publisher is retrying.
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "MQTT: cannot connect to 127.0.0.1:" + std::to_string(silent.port()) +
                          ": no answer within 10 s (retrying)"),
            texts.end());
  Spool spool;
  ASSERT_TRUE(spool.Open(c.spoolDir, kDefaultSpoolMaxBytes, &error));
  // All 1600 messages are pending on disk after the stop.
  EXPECT_EQ(spool.Counts().pending, 1600u);
}

// Something that is not an MQTT broker: what it did is said, not just
// "connecting".
TEST_F(PublisherTest, EndpointThatIsNoBrokerIsNamedAsSuch) {
  const struct {
    const char* answer;
    const char* reason;
  } rows[] = {
      // More than the 84 bytes its first two bytes announce as a packet.
      {"HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 64\r\n\r\n"
       "This port serves HTTP. It does not speak MQTT, whatever you send.\n",
       "the other end answered, but not as an MQTT broker"},
      {"", "the other end closed the connection without an MQTT answer"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.reason);
    // An endpoint that answers with the row's bytes. The empty row sends nothing before the
    // connection closes.
    test::AnsweringTcpEndpoint endpoint(r.answer);
    test::RecordingSink sink;
    Publisher p(sink);
    PublishConfig c;
    c.broker.host = "127.0.0.1";
    c.broker.port = static_cast<uint16_t>(endpoint.port());
    c.topicPrefix = kPrefix;
    ASSERT_TRUE(Started(p, c));
    // Waits until the publisher names a reason of any kind.
    ASSERT_TRUE(WaitUntil([&] { return !p.Status().reason.empty(); }, 5s));
    // Only the start is compared, because text may follow the reason.
    EXPECT_EQ(p.Status().reason.rfind(r.reason, 0), 0u) << p.Status().reason;
    EXPECT_NE(PublisherStatusText(p.Status()).find(r.reason), std::string::npos);
    p.Stop();
  }
}

// Settings no broker can take are refused at the start, with the reason,
// never repeating the value.
TEST(PublisherSettings, UnsendableSettingsAreRefusedAtTheStart) {
  // One byte longer than the longest prefix that still leaves room for the longest topic suffix.
  const std::string longPrefix(kMaxTopicBytes - kLongestTopicSuffix + 1, 'a');
  const struct {
    std::string prefix, host, user;
    const char* error;
  } rows[] = {
      {"#", "h", "", "the topic prefix holds '+' or '#'"},
      {"site/+/a", "h", "", "the topic prefix holds '+' or '#'"},
      {"#/+", "h", "", "the topic prefix holds '+' or '#'"},
      {"bad\xff\xfe", "h", "", "the topic prefix is not valid UTF-8 text"},
      {"line\nbreak", "h", "", "the topic prefix holds a control character"},
      {longPrefix, "h", "", "the topic prefix is longer than an MQTT topic may be (65527 bytes)"},
      {"ok", "host\nname", "", "the broker's host name holds a control character"},
      {"ok", "h", "us\ter", "the user name holds a control character"},
      {"ok", "h", "bad\xc3", "the user name is not valid UTF-8 text"},
  };
  for (const auto& r : rows) {
    test::RecordingSink sink;
    Publisher p(sink);
    PublishConfig c;
    c.broker.host = r.host;
    c.topicPrefix = r.prefix;
    c.user = r.user;
    const Status started = p.Start(c);
    // Each row makes Start fail before anything runs.
    ASSERT_FALSE(started) << r.error;
    EXPECT_EQ(started.Reason().rfind(r.error, 0), 0u) << started.Reason();
    // A refused Start leaves no thread running.
    EXPECT_FALSE(p.Running());
  }
  // A prefix of exactly the longest allowed length is accepted.
  EXPECT_TRUE(CheckTopicPrefix(std::string(kMaxTopicBytes - kLongestTopicSuffix, 'a')));
  // Valid multi-byte UTF-8 in the prefix is accepted.
  EXPECT_TRUE(CheckTopicPrefix("site/\xc3\xa9t\xc3\xa9"));
}

// The password file is read like the settings file: a FIFO, a device, a
// folder or a large file is refused at once, and the error does not repeat
// the file's name (it may be a password put in the wrong place).
TEST(PublisherSettings, PasswordFileThatIsNoSmallFileIsRefusedAtOnce) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");
  // One byte over kMaxPasswordFileBytes.
  std::ofstream(dir / "large") << std::string(kMaxPasswordFileBytes + 1, 'x');
  const struct {
    std::string path;
    const char* error;
  } rows[] = {
      {(dir / "fifo").string(), "it is not a regular file (a FIFO, device or socket)"},
      {"/dev/zero", "it is not a regular file (a FIFO, device or socket)"},
      {(dir / "folder").string(), "it is a folder"},
      {(dir / "large").string(), "it is larger than 4 KiB"},
      {(dir / "Hunter2secret").string(), "No such file or directory"},
  };
  for (const auto& r : rows) {
    const Result<std::string> pw = ReadPasswordFile(r.path);
    ASSERT_FALSE(pw) << r.path;
    EXPECT_EQ(pw.Reason().rfind(std::string("the password file cannot be used: ") + r.error, 0), 0u)
        << pw.Reason();
    // No reason may contain the folder's path, so none can contain a file's name either.
    EXPECT_EQ(pw.Reason().find(dir.path().string()), std::string::npos) << pw.Reason();
  }
  // A first line just under the size limit, followed by a second line: only the first line is the
  // password.
  std::ofstream(dir / "pw") << std::string(kMaxPasswordFileBytes - 10, 'p') << "\nrest";
  const Result<std::string> pw = ReadPasswordFile((dir / "pw").string());
  ASSERT_TRUE(pw) << pw.Reason();
  EXPECT_EQ(*pw, std::string(kMaxPasswordFileBytes - 10, 'p'));
}

TEST(PublisherSettings, StatusTextAndPasswordFile) {
  PublisherStatus s;
  s.state = PublisherState::Disconnected;
  s.delivered = 5;
  s.spooled = 40;
  s.dropped = 3;
  // The status text gives the state, then the counts, with the dropped count followed by its
  // cause.
  EXPECT_EQ(PublisherStatusText(s),
            "MQTT: disconnected, 5 delivered, 40 spooled, 3 dropped (spool full)");
  s.reason = "no answer within 10 s";
  // A reason goes in brackets right after the state.
  EXPECT_EQ(PublisherStatusText(s),
            "MQTT: disconnected (no answer within 10 s), 5 delivered, 40 spooled, 3 dropped (spool "
            "full)");
  test::TempDir dir;
  // The CRLF line end is cut off, and the second line is ignored.
  std::ofstream(dir / "pw") << "p@ss word\r\nsecond line\n";
  const Result<std::string> pw = ReadPasswordFile((dir / "pw").string());
  ASSERT_TRUE(pw);
  EXPECT_EQ(*pw, "p@ss word");
  const Result<std::string> missing = ReadPasswordFile((dir / "missing").string());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.Reason().find("No such file"), std::string::npos) << missing.Reason();
  // The missing file's name stays out of the reason.
  EXPECT_EQ(missing.Reason().find("missing"), std::string::npos) << missing.Reason();
  // The default prefix is fbg/ followed by this machine's host name.
  EXPECT_EQ(DefaultTopicPrefix(), "fbg/" + HostName());
}

}  // namespace
}  // namespace fbg
