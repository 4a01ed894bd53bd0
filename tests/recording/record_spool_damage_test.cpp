// fbg-record resuming from a damaged spool folder against a real mosquitto
// broker (started here on a free loopback port), with fbg-sim as the device:
// what is whole is delivered, what cannot be read is counted on the "lost"
// line and fails the run, and new messages get numbers never given before.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "publish/spool_frame.h"
#include "tests/recording/child_process.h"
#include "tests/recording/record_run_support.h"
#include "tests/support/free_udp_port.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/temp_dir.h"

namespace fbg::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kTopic[] = "site/spool";

std::vector<fs::path> SegmentFiles(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".seg") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class RecordSpoolDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MosquittoInstalled()) GTEST_SKIP() << "mosquitto is not installed";
  }

  // fbg-record with fbg-sim sending to it for a little less than the run.
  std::unique_ptr<ChildProcess> Run(const std::string& url, double seconds, const char* errName) {
    const int port = FreeUdpPort();
    auto rec = std::make_unique<ChildProcess>(
        kRecordPath,
        std::vector<std::string>{"--udp", std::to_string(port), "--mqtt", url, "--mqtt-topic",
                                 kTopic, "--match", "order", "--rate", "50", "--spool-dir", "spool",
                                 "--duration", std::to_string(seconds)},
        dir_.path().string(), (dir_ / errName).string());
    ChildProcess sim(
        kSimPath,
        {"--protocol", "v1.1", "--channels", "2", "--sensors", "3", "--rate", "200", "--duration",
         std::to_string(seconds - 0.2), "--udp", "127.0.0.1:" + std::to_string(port)},
        dir_.path().string(), (dir_ / "sim.txt").string());
    sim.Wait(30s);
    return rec;
  }

  TempDir dir_;
};

TEST_F(RecordSpoolDamageTest, WhatIsWholeIsDeliveredWhatIsNotIsCountedAsLost) {
  const struct {
    const char* name;
    // Damages the one segment of `kept` messages; returns the seq numbers lost.
    std::function<std::set<uint64_t>(const fs::path& segment, uint64_t kept)> damage;
  } cases[] = {
      {"one byte changed in a record in the middle",
       [](const fs::path& segment, uint64_t kept) {
         std::string bytes = ReadFile(segment);
         size_t at = kSpoolMagic.size();
         std::string_view payload;
         size_t frame = 0;
         for (uint64_t i = 0; i < kept / 2; ++i) {
           EXPECT_EQ(ParseSpoolFrame(std::string_view(bytes).substr(at), &payload, &frame),
                     SpoolFrameStatus::Ok);
           at += frame;
         }
         bytes[at + kSpoolFrameHeaderBytes + 2] ^= 0x08;
         std::ofstream(segment, std::ios::binary | std::ios::trunc) << bytes;
         return std::set<uint64_t>{kept / 2};
       }},
      {"the segment emptied, as a power cut leaves it",
       [](const fs::path& segment, uint64_t kept) {
         std::ofstream(segment, std::ios::binary | std::ios::trunc);
         std::set<uint64_t> lost;
         for (uint64_t i = 0; i < kept; ++i) lost.insert(i);
         return lost;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "spool");
    // No broker: everything stays in the spool.
    uint64_t kept = 0;
    {
      const auto rec = Run("mqtt://127.0.0.1:" + std::to_string(FreeTcpPort()), 1.5, "err1.txt");
      ASSERT_EQ(rec->Wait(30s), std::optional<int>(0)) << ReadFile(dir_ / "err1.txt");
      const auto summary = SummaryOf(rec->RestOfOutput());
      kept = summary.at("mqtt messages kept in the spool");
      ASSERT_GT(kept, 20u);
    }
    const auto segments = SegmentFiles(dir_ / "spool");
    ASSERT_EQ(segments.size(), 1u);
    const std::set<uint64_t> lost = c.damage(segments[0], kept);

    MosquittoBroker broker;
    ASSERT_TRUE(broker.Start());
    MqttSubscriber sub;
    ASSERT_TRUE(sub.Connect(broker.port(), std::string(kTopic) + "/readings"));
    const auto rec = Run(broker.Url(), 1.5, "err2.txt");
    ASSERT_EQ(rec->Wait(30s), std::optional<int>(1)) << ReadFile(dir_ / "err2.txt");
    const auto summary = SummaryOf(rec->RestOfOutput());
    const std::string err = ReadFile(dir_ / "err2.txt");
    EXPECT_EQ(summary.at("mqtt messages lost (spool damaged or deleted)"), lost.size()) << err;
    const uint64_t resumed = kept - lost.size();
    if (resumed > 0) {
      EXPECT_EQ(summary.at("mqtt messages resumed from the spool"), resumed);
    }
    const uint64_t published = summary.at("mqtt messages published");
    EXPECT_EQ(summary.at("mqtt messages delivered"), resumed + published);
    EXPECT_EQ(summary.count("mqtt messages kept in the spool"), 0u);
    EXPECT_NE(err.find("cannot be read"), std::string::npos) << err;
    EXPECT_NE(err.find(std::to_string(lost.size()) + " lost (spool damaged or deleted)"),
              std::string::npos)
        << err;
    // Every message but the lost ones reached the subscriber, at least
    // once, and the new ones numbered after every number given before.
    ASSERT_TRUE(sub.WaitFor(resumed + published, 10s));
    std::set<uint64_t> seen;
    for (const auto& m : sub.Messages()) {
      seen.insert(std::stoull(m.payload.substr(m.payload.find("\"seq\":") + 6)));
    }
    std::set<uint64_t> expected;
    for (uint64_t i = 0; i < kept + published; ++i) {
      if (lost.count(i) == 0) expected.insert(i);
    }
    EXPECT_EQ(seen, expected);
  }
}

}  // namespace
}  // namespace fbg::test
