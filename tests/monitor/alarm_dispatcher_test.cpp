#include "monitor/alarm_dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/thread_name.h"
#include "monitor/alarm_evaluator.h"
#include "monitor/alarm_log.h"
#include "sample/gated_alarm_sink.h"
#include "tests/support/temp_dir.h"

namespace fbg::test {
namespace {

using namespace std::chrono_literals;

// What the dispatcher hands on, as "ch.s LEVEL state" (1-based), and the
// last list of raised levels.
class Recorder final : public AlarmEventSink {
 public:
  void AlarmEventHappened(const AlarmEvent& e) override {
    std::lock_guard lock(mutex_);
    events_.push_back(std::to_string(e.channel + 1) + "." + std::to_string(e.sensor + 1) + " " +
                      std::string(AlarmLevelName(e.level)) + " " +
                      std::string(AlarmStateName(e.state)));
  }
  void AlarmStateChanged(std::span<const ActiveAlarm> active, int64_t) override {
    std::lock_guard lock(mutex_);
    lastActive_ = static_cast<int>(active.size());
    ++stateChanges_;
  }
  std::vector<std::string> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  int LastActive() const {
    std::lock_guard lock(mutex_);
    return lastActive_;
  }
  // Waits until n events arrived (or 5 s).
  bool WaitFor(std::size_t n) const {
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(1ms)) {
      if (Events().size() >= n) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  int lastActive_ = -1;
  int stateChanges_ = 0;
};

bool WaitUntilTrue(const std::function<bool()>& done) {
  for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(1ms)) {
    if (done()) return true;
  }
  return false;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class AlarmPipelineTest : public ::testing::Test {
 protected:
  // One frame in which sensor (c, s) reads v (the physical value and the
  // wavelength alike), as the decoder would leave it, then the observer.
  void Frame(int c, int s, float v) {
    tables_->frameTimes.BeginFrame(FrameTimes::Now());
    const int k = SensorIndex(c, s);
    tables_->sensors.live[k].SensorValue.store(v);
    tables_->sensors.live[k].LastWavelength.store(v);
    tables_->trend.NoteFrame(k, tables_->frameTimes.CurrentFrame());
    evaluator_.FrameDecoded();
  }

  std::unique_ptr<Tables> tables_ = std::make_unique<Tables>();
  AlarmEvaluator evaluator_{*tables_};
  Recorder recorder_;
};

TEST_F(AlarmPipelineTest, ReadingsBecomeEventsInTheLogAndTheSinksInOrderOnceEach) {
  TempDir dir;
  AlarmLog log;
  const std::string path = (dir / "alarms.csv").string();
  ASSERT_TRUE(log.Open(path));
  AlarmLimits limits;
  limits.sensors[SensorIndex(0, 1)].hi = 10.0f;
  limits.sensors[SensorIndex(0, 1)].hiHi = 20.0f;
  evaluator_.SetLimits(limits);
  AlarmDispatcher dispatcher(*tables_, evaluator_.Queue(), {&log, &recorder_});
  dispatcher.Start();

  Frame(0, 0, 500.0f);  // a sensor without limits: nothing
  Frame(0, 1, 5.0f);
  Frame(0, 1, 12.5f);
  Frame(0, 1, 25.0f);
  Frame(0, 1, 15.0f);
  ASSERT_TRUE(recorder_.WaitFor(3));
  EXPECT_EQ(dispatcher.Severity(SensorIndex(0, 1)), 1);
  EXPECT_EQ(dispatcher.GetCounts().activeWarnings, 1);
  Frame(0, 1, 5.0f);
  ASSERT_TRUE(recorder_.WaitFor(4));
  dispatcher.Stop();
  ASSERT_TRUE(log.Close());

  EXPECT_EQ(recorder_.Events(), (std::vector<std::string>{"1.2 HI raised", "1.2 HIHI raised",
                                                          "1.2 HIHI cleared", "1.2 HI cleared"}));
  EXPECT_EQ(recorder_.LastActive(), 0);
  EXPECT_EQ(dispatcher.Severity(SensorIndex(0, 1)), 0);
  const AlarmDispatcher::Counts counts = dispatcher.GetCounts();
  EXPECT_EQ(counts.raised, 2u);
  EXPECT_EQ(counts.cleared, 2u);

  const std::string text = ReadAll(path);
  std::istringstream lines(text);
  std::string line;
  std::vector<std::string> rows;
  while (std::getline(lines, line)) rows.push_back(line);
  ASSERT_EQ(rows.size(), 5u) << text;
  EXPECT_EQ(rows[0], "time,channel,sensor,level,state,value,limit");
  // 2026-12-13T18:04:05.123+01:00 then the fields.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_GE(rows[i].size(), 30u);
    EXPECT_EQ(rows[i][10], 'T');
    EXPECT_EQ(rows[i][19], '.');
    EXPECT_TRUE(rows[i][23] == '+' || rows[i][23] == '-') << rows[i];
    EXPECT_EQ(rows[i][26], ':');
  }
  EXPECT_EQ(rows[1].substr(29), ",1,2,HI,raised,12.5,10");
  EXPECT_EQ(rows[2].substr(29), ",1,2,HIHI,raised,25,20");
  EXPECT_EQ(rows[3].substr(29), ",1,2,HIHI,cleared,15,20");
  EXPECT_EQ(rows[4].substr(29), ",1,2,HI,cleared,5,10");
}

// How often the named thread of this process has gone to sleep so far
// (the system's count of its voluntary context switches); 0 when none runs.
uint64_t SleepsOfThread(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string taskName;
    if (!std::getline(comm, taskName) || taskName != name) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("voluntary_ctxt_switches:")) return std::stoull(line.substr(24));
    }
  }
  return 0;
}

// With no limits watched and nothing raised the thread wakes a few times a
// second, not every kPollPeriod; limits set later wake it, and their events
// come through as ever.
TEST_F(AlarmPipelineTest, WithNothingWatchedTheThreadSleepsLongUntilLimitsAreSet) {
  AlarmDispatcher dispatcher(*tables_, evaluator_.Queue(), {&recorder_});
  dispatcher.SetWatching(false);
  dispatcher.Start();
  std::this_thread::sleep_for(100ms);
  const uint64_t before = SleepsOfThread(kAlarmThreadName);
  ASSERT_GT(before, 0u);
  std::this_thread::sleep_for(2s);
  // 2 s at kIdlePollPeriod is 8 sleeps; at kPollPeriod it would be hundreds.
  EXPECT_LT(SleepsOfThread(kAlarmThreadName) - before, 20u);

  AlarmLimits limits;
  limits.sensors[SensorIndex(1, 4)].hi = 1.0f;
  evaluator_.SetLimits(limits);
  dispatcher.SetWatching(evaluator_.Watching());
  Frame(1, 4, 2.0f);
  ASSERT_TRUE(recorder_.WaitFor(1));
  dispatcher.Stop();
  EXPECT_EQ(recorder_.Events(), (std::vector<std::string>{"2.5 HI raised"}));
}

// A sink behind a gate (the window's publisher): nothing while closed, the
// raised list of the moment as it opens, every event while open, nothing
// once Close has returned.
TEST_F(AlarmPipelineTest, AGatedSinkGetsThePresentListAtOpeningAndEventsOnlyWhileOpen) {
  Recorder all;
  GatedAlarmSink gate(recorder_);
  // The gate first: once `all` has a list, the gate has it too.
  AlarmDispatcher dispatcher(*tables_, evaluator_.Queue(), {&gate, &all});
  dispatcher.Start();
  AlarmLimits limits;
  limits.sensors[SensorIndex(0, 0)].hi = 1.0f;
  limits.sensors[SensorIndex(0, 1)].lo = 0.0f;
  evaluator_.SetLimits(limits);
  Frame(0, 0, 2.0f);
  ASSERT_TRUE(all.WaitFor(1));
  ASSERT_TRUE(WaitUntilTrue([&] { return all.LastActive() == 1; }));
  EXPECT_EQ(recorder_.LastActive(), -1);  // never told

  gate.Open();
  EXPECT_EQ(recorder_.LastActive(), 1);  // at once, on this thread
  Frame(0, 1, -1.0f);
  ASSERT_TRUE(recorder_.WaitFor(1));
  ASSERT_TRUE(WaitUntilTrue([&] { return recorder_.LastActive() == 2; }));

  gate.Close();
  Frame(0, 0, 0.0f);
  Frame(0, 1, 1.0f);
  ASSERT_TRUE(all.WaitFor(4));
  dispatcher.Stop();
  EXPECT_EQ(recorder_.Events(), (std::vector<std::string>{"1.2 LO raised"}));
  EXPECT_EQ(recorder_.LastActive(), 2);
  EXPECT_EQ(all.LastActive(), 0);
}

TEST_F(AlarmPipelineTest, NewLimitsTakeEffectAtTheNextFrame) {
  AlarmDispatcher dispatcher(*tables_, evaluator_.Queue(), {&recorder_});
  dispatcher.Start();
  AlarmLimits limits;
  limits.sensors[3].lo = 0.0f;
  evaluator_.SetLimits(limits);
  Frame(0, 3, -1.0f);
  ASSERT_TRUE(recorder_.WaitFor(1));
  // Moved while raised: cleared at once, raised again by the next reading
  // that is still past; a removed limit stays cleared.
  limits.sensors[3].lo = -5.0f;
  evaluator_.SetLimits(limits);
  Frame(0, 3, -1.0f);
  Frame(0, 3, -6.0f);
  limits.sensors[3].lo = kNoLimit;
  for (int i = 0; i < 5; ++i) evaluator_.SetLimits(limits);  // the old copies are freed
  Frame(0, 3, -6.0f);
  ASSERT_TRUE(recorder_.WaitFor(4));
  dispatcher.Stop();
  EXPECT_EQ(recorder_.Events(), (std::vector<std::string>{"1.4 LO raised", "1.4 LO cleared",
                                                          "1.4 LO raised", "1.4 LO cleared"}));
  EXPECT_FALSE(evaluator_.Watching());
}

TEST_F(AlarmPipelineTest, ASensorThatFallsSilentWhileRaisedGoesStale) {
  AlarmDispatcher dispatcher(*tables_, evaluator_.Queue(), {&recorder_}, 300ms);
  dispatcher.Start();
  AlarmLimits limits;
  limits.sensors[SensorIndex(2, 0)].hi = 1.0f;
  limits.sensors[SensorIndex(2, 1)].hi = 1.0f;
  evaluator_.SetLimits(limits);
  Frame(2, 0, 2.0f);
  Frame(2, 1, 2.0f);
  ASSERT_TRUE(recorder_.WaitFor(2));
  // Sensor 2 keeps reporting, sensor 1 does not: only 1 goes stale.
  for (int i = 0; i < 10; ++i) {
    Frame(2, 1, 2.0f);
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(recorder_.WaitFor(3));
  EXPECT_EQ(recorder_.Events()[2], "3.1 STALE raised");
  Frame(2, 0, 2.0f);  // it speaks again
  ASSERT_TRUE(recorder_.WaitFor(4));
  EXPECT_EQ(recorder_.Events()[3], "3.1 STALE cleared");
  std::this_thread::sleep_for(400ms);  // silent again: stale again
  ASSERT_TRUE(recorder_.WaitFor(6));
  // Both silent now; sensor 2's level clears with a reading inside: its
  // STALE goes with it.
  Frame(2, 1, 0.0f);
  ASSERT_TRUE(recorder_.WaitFor(8));
  dispatcher.Stop();
  // Pairs that happen within one pass may come either way round.
  std::vector<std::string> events = recorder_.Events();
  ASSERT_EQ(events.size(), 8u);
  std::sort(events.begin() + 4, events.begin() + 6);
  std::sort(events.begin() + 6, events.end());
  EXPECT_EQ(std::vector<std::string>(events.begin() + 4, events.begin() + 6),
            (std::vector<std::string>{"3.1 STALE raised", "3.2 STALE raised"}));
  EXPECT_EQ(std::vector<std::string>(events.begin() + 6, events.end()),
            (std::vector<std::string>{"3.2 HI cleared", "3.2 STALE cleared"}));
  EXPECT_EQ(dispatcher.GetCounts().activeWarnings, 2);  // 3.1: HI and STALE
}

TEST_F(AlarmPipelineTest, AFullQueueDropsAndCountsNeverBlocks) {
  AlarmLimits limits;
  limits.sensors[0].hi = 1.0f;
  evaluator_.SetLimits(limits);
  for (uint32_t i = 0; i < AlarmEventQueue::kSlots + 10; ++i) Frame(0, 0, i % 2 ? 0.0f : 2.0f);
  EXPECT_EQ(evaluator_.Queue().Dropped(), 10u);
}

}  // namespace
}  // namespace fbg::test
