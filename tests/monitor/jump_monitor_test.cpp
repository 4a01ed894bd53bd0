#include "monitor/jump_monitor.h"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "monitor/change_log_format.h"
#include "tests/monitor/monitor_fixture.h"
#include "tests/settings/file_bytes.h"

namespace fbg::test {
namespace {

namespace fs = std::filesystem;

constexpr LocalTime kOpening{2024, 3, 5, 9, 7, 2};
constexpr const char* kLogName = "CHANGLOG202435972.log";

std::string Header() {
  return std::string(reinterpret_cast<const char*>(kChangeLogHeaderGbk),
                     sizeof kChangeLogHeaderGbk) +
         "\r\n";
}

// The rows of one event as written at kOpening (or at `at`).
std::string Event(int c, int s, const std::vector<float>& samples, LocalTime at = kOpening) {
  std::string out;
  for (float x : samples) {
    std::array<char, kChangeLogRowCapacity> row;
    out.append(row.data(), FormatChangeLogRow(at, c, s, x, row));
  }
  return out + "\r\n";
}

class JumpMonitorTest : public MonitorTest {
 protected:
  JumpMonitorTest() { Start(); }

  void Start() {
    monitor_ =
        std::make_unique<JumpMonitor>(T(), sink_, dir_.path().string(), [this] { return now_; });
  }
  void Watch(int threshold) {
    T().modes.JumpMonitorOn = 1;
    T().modes.JumpThreshold = threshold;
  }
  void Feed(int c, int s, float x) { MonitorTest::Feed(c, s, x, monitor_.get()); }
  fs::path LogFile() const { return dir_ / kLogName; }

  LocalTime now_ = kOpening;
  std::unique_ptr<JumpMonitor> monitor_;
};

TEST_F(JumpMonitorTest, Events) {
  constexpr float a = 1550000.0f;
  struct Case {
    const char* name;
    int on;
    int threshold;
    std::vector<float> samples;
    std::vector<std::vector<float>> events;
  } cases[] = {
      {"first sample is never tested", 1, -1, {a}, {}},
      {"second sample: previous and new", 1, 500, {a, a + 1000}, {{a, a + 1000}}},
      {"later jump: two before, previous, new",
       1,
       500,
       {a, a + 13, a + 1020},
       {{a, a + 13, a + 1020}}},
      {"equal to the threshold is no jump", 1, 500, {a, a + 500, a}, {}},
      {"one picometre more is", 1, 500, {a, a + 501}, {{a, a + 501}}},
      {"downwards", 1, 500, {a, a - 501}, {{a, a - 501}}},
      {"zero threshold, unchanged samples", 1, 0, {a, a, a}, {}},
      {"negative threshold: every tested sample", 1, -1, {a, a, a}, {{a, a}, {a, a, a}}},
      {"monitoring off", 0, -1, {a, a + 5000, a}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ClearAllTables(T());
    fs::remove(LogFile());
    Start();
    T().modes.JumpMonitorOn = k.on;
    T().modes.JumpThreshold = k.threshold;
    for (float x : k.samples) Feed(0, 4, x);
    EXPECT_EQ(T().sensors.LastWavelength[Slot(0, 4)], k.samples.back());  // decoding went on
    ASSERT_TRUE(monitor_->Close());
    if (k.events.empty()) {
      EXPECT_FALSE(fs::exists(LogFile()));  // no log until the first jump
      EXPECT_EQ(monitor_->ChangeLogName(), "");
      continue;
    }
    std::string expected = Header();
    for (const auto& e : k.events) expected += Event(0, 4, e);
    EXPECT_EQ(FileBytes(LogFile()), expected);
    EXPECT_EQ(monitor_->ChangeLogName(), kLogName);
    EXPECT_EQ(monitor_->ChangeLogPath(), LogFile().string());
  }
  EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(JumpMonitorTest, AFullRowStillGivesTheThreeSamplesBeforeAndOfTheJump) {
  Watch(500);
  const int n = T().TrendRowLengthNow();
  for (int i = 0; i < n + 40; ++i) Feed(7, 29, 1550000.0f + static_cast<float>(i));
  Feed(7, 29, 1552000.0f);
  ASSERT_TRUE(monitor_->Close());
  const float last = 1550000.0f + static_cast<float>(n + 39);
  EXPECT_EQ(FileBytes(LogFile()), Header() + Event(7, 29, {last - 1, last, 1552000.0f}));
}

// The decoder's pass over a channel, with the ring's end before, among or
// after the three samples an event writes: the rows are the samples as they
// came, whichever part of the storage holds them.
TEST_F(JumpMonitorTest, EventsAcrossTheRingsEndThroughTheChannelPass) {
  const int n = T().TrendRowLengthNow();
  for (int shift : {-1, 0, 1, 2, 3, n / 2}) {
    SCOPED_TRACE(shift);
    ClearAllTables(T());
    fs::remove(LogFile());
    Start();
    Watch(500);
    const DecodeContext ctx{T(), sink_, monitor_.get()};
    auto frame = [&](float x) {
      float wl[kSensorsPerChannel];
      for (int j = 0; j < kSensorsPerChannel; ++j)
        wl[j] = 1520000.0f + 1600.0f * static_cast<float>(j);
      wl[29] = x;
      AssignChannel(ctx, 7, wl, kSensorsPerChannel);
    };
    // Before the jump the row holds n + shift samples' worth of appends.
    const int before = n + shift;
    for (int i = 0; i < before; ++i) frame(1550000.0f + static_cast<float>(i));
    frame(1552000.0f);
    ASSERT_TRUE(monitor_->Close());
    const float last = 1550000.0f + static_cast<float>(before - 1);
    EXPECT_EQ(FileBytes(LogFile()), Header() + Event(7, 29, {last - 1, last, 1552000.0f}));
    EXPECT_EQ(T().sensors.WavelengthStep[Slot(7, 29)], 1552000.0f - last);
  }
}

// Through the decoder's channel pass, which asks the monitor once a channel
// whether it is on: a jump while it is off is not logged, the first one
// after it is switched on is, with the samples stored while it was off.
TEST_F(JumpMonitorTest, TheChannelPassFollowsTheSwitchFromPassToPass) {
  const DecodeContext ctx{T(), sink_, monitor_.get()};
  T().modes.JumpThreshold = 500;
  auto pass = [&](float x) {
    const float wl[1] = {x};
    AssignChannel(ctx, 2, wl, 1);
  };
  constexpr float a = 1550000.0f;
  T().modes.JumpMonitorOn = 0;
  pass(a);
  pass(a + 2000);
  T().modes.JumpMonitorOn = 1;
  pass(a + 4000);
  T().modes.JumpMonitorOn = 0;
  pass(a);
  ASSERT_TRUE(monitor_->Close());
  EXPECT_EQ(FileBytes(LogFile()), Header() + Event(2, 0, {a, a + 2000, a + 4000}));
}

// One log per run, whatever the time of later jumps; a new run in the same
// second extends the same file under a second header.
TEST_F(JumpMonitorTest, OneFilePerRunAndAHeaderAtEveryOpening) {
  Watch(500);
  Feed(0, 0, 1550000.0f);
  Feed(0, 0, 1551000.0f);
  now_.minute += 10;
  Feed(0, 0, 1550000.0f);
  EXPECT_EQ(monitor_->ChangeLogName(), kLogName);
  ASSERT_TRUE(monitor_->Close());
  std::string expected = Header() + Event(0, 0, {1550000.0f, 1551000.0f}) +
                         Event(0, 0, {1550000.0f, 1551000.0f, 1550000.0f}, now_);
  EXPECT_EQ(FileBytes(LogFile()), expected);
  EXPECT_EQ(fs::directory_iterator(dir_.path())->path().filename(), kLogName);

  now_ = kOpening;  // the next run, started in the same second
  Start();
  Feed(0, 0, 1540000.0f);
  ASSERT_TRUE(monitor_->Close());
  expected += Header() + Event(0, 0, {1551000.0f, 1550000.0f, 1540000.0f});
  EXPECT_EQ(FileBytes(LogFile()), expected);
}

TEST_F(JumpMonitorTest, ALogThatCannotBeCreatedIsReportedOnceAndDecodingGoesOn) {
  const fs::path notAFolder = dir_ / "file";
  WriteBytes(notAFolder, "x");
  monitor_ =
      std::make_unique<JumpMonitor>(T(), sink_, notAFolder.string(), [this] { return now_; });
  Watch(-1);
  for (int i = 0; i < 10; ++i) Feed(2, 3, 1550000.0f + static_cast<float>(i));
  EXPECT_EQ(T().trend.TrendLast(Slot(2, 3)), 9);
  EXPECT_EQ(T().sensors.WavelengthStep[Slot(2, 3)], 1.0f);
  EXPECT_EQ(sink_.StatusTexts(), std::vector<std::string>{std::string(kChangeLogFailedText)});
  EXPECT_TRUE(monitor_->ChangeLogFailed());
  EXPECT_EQ(monitor_->ChangeLogName(), "");
  EXPECT_FALSE(monitor_->Close());
}

// The window reads the name while the receive worker writes the log.
TEST_F(JumpMonitorTest, TheNameIsReadSafelyWhileTheWorkerWrites) {
  Watch(-1);
  constexpr int kSamples = 2000;
  std::thread worker([this] {
    for (int i = 0; i < kSamples; ++i) Feed(1, 1, 1550000.0f + static_cast<float>(i % 7));
  });
  std::string seen;
  for (int i = 0; i < kSamples && seen.empty(); ++i) {
    seen = monitor_->ChangeLogName();
    std::this_thread::yield();
  }
  worker.join();
  ASSERT_TRUE(monitor_->Close());
  EXPECT_TRUE(seen.empty() || seen == kLogName);
  EXPECT_EQ(monitor_->ChangeLogName(), kLogName);
  EXPECT_TRUE(fs::file_size(LogFile()) > 0);
}

}  // namespace
}  // namespace fbg::test
