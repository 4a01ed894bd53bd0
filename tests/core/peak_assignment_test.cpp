#include "core/peak_assignment.h"

#include <algorithm>
#include <memory>
#include <random>

#include "tests/core/core_fixture.h"

namespace fbg::test {
namespace {

class AssignTest : public CoreTest {
 protected:
  void Assign(int c, int j, float x) { AssignPeak(Context(), c, j, x); }
  void Window(int c, int s, float lo, float hi) {
    T().sensors.MinWL[SensorIndex(c, s)] = lo;
    T().sensors.MaxWL[SensorIndex(c, s)] = hi;
  }
};

TEST_F(AssignTest, OrderMatchingUsesThePeakPosition) {
  Assign(4, 0, 1560000.0f);
  Assign(4, 1, 1520000.0f);
  Assign(4, 2, 1540000.0f);
  EXPECT_EQ(Last(4, 0), 1560000.0f);
  EXPECT_EQ(Last(4, 1), 1520000.0f);
  EXPECT_EQ(Last(4, 2), 1540000.0f);
  EXPECT_EQ(T().ChannelPresent[4].load(), 1);
}

TEST_F(AssignTest, WindowMatching) {
  T().modes.WindowMatching = 1;
  Window(0, 3, 1549000.0f, 1551000.0f);
  Window(0, 1, 0.0f, 1560000.0f);  // half a window is no window
  struct Case {
    int j;
    float x;
    std::optional<int> sensor;
  } cases[] = {
      {0, 1551000.0f, 3},  // upper edge inclusive
      {0, 1549000.0f, 3},  // lower edge inclusive
      {5, 1551000.5f, 5},  // outside every window: own position
      {1, 1555000.0f, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectSensor(T(), c.j, 0, c.x), c.sensor) << c.x;

  Window(0, 2, 1550000.0f, 1550500.0f);  // the first matching window wins
  EXPECT_EQ(SelectSensor(T(), 0, 0, 1550100.0f), 2);
}

TEST_F(AssignTest, TrackingMatchesTheNearestLastWavelength) {
  Assign(2, 0, 1550000.0f);
  Assign(2, 1, 1550600.0f);
  T().modes.DynamicTracking = 1;
  T().modes.WindowMatching = 1;  // tracking wins over windows
  Window(2, 0, 1500000.0f, 1600000.0f);
  struct Case {
    float x;
    std::optional<int> sensor;
  } cases[] = {
      {1550310.0f, 1},             // 290 < 310
      {1551200.0f, std::nullopt},  // 600 from the nearest
      {1550600.0f, 1},             // exact hit
      {1550300.0f, 0},             // tie keeps the lower index
      {1549500.5f, 0},             // 499.5 is accepted
      {1549500.0f, std::nullopt},  // 500 is not
  };
  for (const Case& c : cases) EXPECT_EQ(SelectSensor(T(), 0, 2, c.x), c.sensor) << c.x;

  // Two peaks of one frame may go to the same sensor.
  Assign(2, 0, 1550601.0f);
  Assign(2, 1, 1550602.0f);
  EXPECT_EQ(RowOf(SensorIndex(2, 1)).size(), 3u);
}

TEST_F(AssignTest, TrackingAfterAResetAssignsNothing) {
  T().modes.DynamicTracking = 1;
  Assign(0, 0, 1550000.0f);
  EXPECT_FALSE(Present(0, 0));
  EXPECT_EQ(T().ChannelPresent[0].load(), 0);
}

TEST_F(AssignTest, LiveFieldsAndExtremes) {
  const int k = SensorIndex(1, 0);
  T().sensors.FUNB[k] = 1.0f;
  T().sensors.WL0[k] = 1550000.0f;
  T().sensors.FUNC[k] = -1000.0f;  // every value negative
  const float waves[] = {1550010.0f, 1550012.5f, 1549990.0f, 1550005.0f};
  for (float w : waves) Assign(1, 0, w);
  const SensorTable& s = T().sensors;
  EXPECT_EQ(s.SensorValue[k].load(), -995.0f);
  EXPECT_EQ(s.ValueStep[k].load(), 15.0f);
  EXPECT_EQ(s.MaxValueSeen[k].load(), -987.5f);
  EXPECT_EQ(s.MinValueSeen[k].load(), -1010.0f);
  EXPECT_EQ(s.MinWavelengthSeen[k].load(), 1549990.0f);
  EXPECT_EQ(s.MaxWavelengthSeen[k].load(), 1550012.5f);
  EXPECT_EQ(s.WavelengthStep[k].load(), 15.0f);
}

TEST_F(AssignTest, FirstValueStepIsTheValueItselfAndWavelengthStepIsKept) {
  const int k = SensorIndex(0, 0);
  T().sensors.FUNC[k] = 10.0f;
  T().sensors.WavelengthStep[k] = 42.0f;  // left from before a reset
  Assign(0, 0, 1550000.0f);
  EXPECT_EQ(T().sensors.ValueStep[k].load(), 10.0f);
  EXPECT_EQ(T().sensors.WavelengthStep[k].load(), 42.0f);
}

// The row at capacity, for every divisor: the oldest sample is dropped, TrendLast
// stays at n - 1, the row stays oldest first.
TEST_F(AssignTest, RowScrollsAtItsCapacityForEveryDivisor) {
  for (uint32_t divisor : kTrendDivisors) {
    SCOPED_TRACE(divisor);
    ClearAllTables(T());
    T().modes.TrendDivisor = divisor;
    const int n = TrendRowLength(divisor);
    for (int i = 0; i <= n; ++i) Assign(0, 0, 1520000.0f + static_cast<float>(i));
    const std::vector<float> row = RowOf(0);
    ASSERT_EQ(static_cast<int>(row.size()), n);
    EXPECT_EQ(row.front(), 1520001.0f);
    EXPECT_EQ(row.back(), 1520000.0f + static_cast<float>(n));
    EXPECT_EQ(T().trend.TrendLast(0), n - 1);
    EXPECT_EQ(T().sensors.WavelengthStep[0].load(), 1.0f);
  }
}

// Raising the divisor keeps the newest samples and the step stays against the
// previous sample; lowering it lets the row grow again.
TEST_F(AssignTest, DivisorChangesKeepTheNewestSamples) {
  T().modes.TrendDivisor = 8;  // 1536
  for (int i = 0; i < 1536; ++i) Assign(0, 0, 1520000.0f + static_cast<float>(i));
  T().modes.TrendDivisor = 16;  // 768
  Assign(0, 0, 1530000.0f);
  std::vector<float> row = RowOf(0);
  ASSERT_EQ(row.size(), 768u);
  EXPECT_EQ(row[766], 1521535.0f);
  EXPECT_EQ(row.back(), 1530000.0f);
  EXPECT_EQ(T().sensors.WavelengthStep[0].load(), 1530000.0f - 1521535.0f);

  T().modes.TrendDivisor = 1;
  Assign(0, 0, 1530001.0f);
  row = RowOf(0);
  ASSERT_EQ(row.size(), 769u);
  EXPECT_EQ(row[767], 1530000.0f);
  EXPECT_EQ(row.back(), 1530001.0f);
}

// Two peaks of a frame for the same sensor and the observer sees each append.
class CountingObserver final : public PeakObserver {
 public:
  void CheckJump(int channel, int sensor, bool hasStep, float step) override {
    calls.push_back({channel, sensor, hasStep, step});
  }
  bool Watching() const override { return watching; }
  bool watching = true;
  struct Call {
    int c, s;
    bool hasStep;
    float step;
  };
  std::vector<Call> calls;
};

TEST_F(AssignTest, ObserverSeesEveryAssignedPeakWithItsStep) {
  CountingObserver obs;
  DecodeContext ctx{T(), sink_, &obs};
  AssignPeak(ctx, 3, 4, 1550000.0f);
  AssignPeak(ctx, 3, 4, 1550700.0f);
  ASSERT_EQ(obs.calls.size(), 2u);
  EXPECT_FALSE(obs.calls[0].hasStep);
  EXPECT_TRUE(obs.calls[1].hasStep);
  EXPECT_EQ(obs.calls[1].step, 700.0f);
  EXPECT_EQ(obs.calls[1].c, 3);
  EXPECT_EQ(obs.calls[1].s, 4);
}

float Base(int s) { return 1520000.0f + 1600.0f * static_cast<float>(s); }

// The channel pass asks the observer once whether it is watching: while it
// is not, the channel's peaks make no call, and they are stored all the same.
TEST_F(AssignTest, AnObserverNotWatchingGetsNoCallForTheChannelsPeaks) {
  CountingObserver obs;
  const DecodeContext ctx{T(), sink_, &obs};
  const float wl[3] = {Base(0), Base(1), Base(2)};
  int stored = 0;
  for (const bool watching : {false, true, false, true}) {
    SCOPED_TRACE(watching);
    obs.watching = watching;
    obs.calls.clear();
    AssignChannel(ctx, 2, wl, 3);
    ++stored;
    EXPECT_EQ(obs.calls.size(), watching ? 3u : 0u);
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(RowOf(SensorIndex(2, s)).size(), static_cast<size_t>(stored));
    }
  }
  // The last pass's steps are against the samples stored while not watching.
  ASSERT_EQ(obs.calls.size(), 3u);
  EXPECT_TRUE(obs.calls[0].hasStep);
  EXPECT_EQ(obs.calls[0].step, 0.0f);
}

// The decoder's pass over a channel leaves the tables exactly as assigning its
// peaks one by one does: live readings, presence, rows through their wrap and
// a divisor change, counters and the observer's calls, for every way of
// matching and for windows in order, overlapping and absent.
TEST_F(AssignTest, AChannelInOnePassEqualsItsPeaksOneByOne) {
  struct Mode {
    const char* name;
    int windows;
    int tracking;
  } modes[] = {{"order", 0, 0}, {"windows", 1, 0}, {"tracking", 0, 1}};
  constexpr int kChannels = 3;
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    auto byPeak = std::make_unique<Tables>();
    auto byChannel = std::make_unique<Tables>();
    for (Tables* t : {byPeak.get(), byChannel.get()}) {
      ClearAllTables(*t);
      t->modes.WindowMatching = m.windows;
      t->modes.TrendDivisor = 16;
      SensorTable& st = t->sensors;
      for (int c = 0; c < kChannels; ++c) {
        for (int s = 0; s < kSensorsPerChannel; ++s) {
          const int k = SensorIndex(c, s);
          if (c == 0) st.MinWL[k] = Base(s) - 700.0f;  // in order, apart
          if (c == 1) st.MinWL[k] = Base(0) - 700.0f;  // each holds all below it
          st.MaxWL[k] = c == 2 ? 0.0f : Base(s) + 700.0f;
          st.FUNA[k] = 1e-6f;
          st.FUNB[k] = 0.5f;
          st.FUNC[k] = static_cast<float>(s);
          st.WL0[k] = Base(s);
          if (s == 5) {  // compensated against sensor 4 of its channel
            st.TC[k] = 0.25f;
            st.TCH[k] = c;
            st.TCS[k] = 4;
          }
        }
      }
    }
    CountingObserver seenByPeak, seenByChannel;
    const DecodeContext peakCtx{*byPeak, sink_, &seenByPeak};
    const DecodeContext channelCtx{*byChannel, sink_, &seenByChannel};
    std::mt19937 random(18);
    std::uniform_real_distribution<float> noise(-40.0f, 40.0f);
    for (int frame = 0; frame < 1100; ++frame) {
      // Tracking needs a first frame taken in order to have something to track.
      if (frame == 1) byPeak->modes.DynamicTracking = byChannel->modes.DynamicTracking = m.tracking;
      if (frame == 1000) byPeak->modes.TrendDivisor = byChannel->modes.TrendDivisor = 8;
      for (int c = 0; c < kChannels; ++c) {
        // Some frames miss their first peaks: windows then find the sensor.
        const int missing = frame % 7 == 0 ? 10 : 0;
        const int count = kSensorsPerChannel - missing;
        float wl[kSensorsPerChannel];
        for (int j = 0; j < count; ++j) wl[j] = Base(j + missing) + noise(random);
        for (int j = 0; j < count; ++j) AssignPeak(peakCtx, c, j, wl[j]);
        AssignChannel(channelCtx, c, wl, count);
      }
    }

    const SensorTable& a = byPeak->sensors;
    const SensorTable& b = byChannel->sensors;
    for (int k = 0; k < SensorIndex(kChannels, 0); ++k) {
      SCOPED_TRACE(k);
      for (auto f :
           {&SensorLive::LastWavelength, &SensorLive::SensorValue, &SensorLive::MinWavelengthSeen,
            &SensorLive::MaxWavelengthSeen, &SensorLive::MinValueSeen, &SensorLive::MaxValueSeen,
            &SensorLive::WavelengthStep, &SensorLive::ValueStep}) {
        ASSERT_EQ((a.live[k].*f).load(), (b.live[k].*f).load());
      }
      ASSERT_EQ(a.SensorPresent[k].load(), b.SensorPresent[k].load());
      const TrendRowView rowA = byPeak->trend.Row(k);
      const TrendRowView rowB = byChannel->trend.Row(k);
      ASSERT_EQ(rowA.last, rowB.last);
      std::vector<float> samplesA(static_cast<size_t>(rowA.last + 1));
      std::vector<float> samplesB(samplesA.size());
      CopyRow(rowA, 0, rowA.last + 1, samplesA.data());
      CopyRow(rowB, 0, rowB.last + 1, samplesB.data());
      ASSERT_EQ(samplesA, samplesB);
      ASSERT_EQ(byPeak->trend.RowChanges(k), byChannel->trend.RowChanges(k));
    }
    for (int c = 0; c < kChannelCount; ++c) {
      EXPECT_EQ(byPeak->ChannelPresent[c].load(), byChannel->ChannelPresent[c].load());
    }
    EXPECT_EQ(byPeak->counters.PeaksAssigned.load(), byChannel->counters.PeaksAssigned.load());
    ASSERT_EQ(seenByPeak.calls.size(), seenByChannel.calls.size());
    for (size_t i = 0; i < seenByPeak.calls.size(); ++i) {
      const CountingObserver::Call& p = seenByPeak.calls[i];
      const CountingObserver::Call& q = seenByChannel.calls[i];
      ASSERT_TRUE(p.c == q.c && p.s == q.s && p.hasStep == q.hasStep && p.step == q.step) << i;
    }
    // The rows wrapped before the divisor changed, and the windows of channel
    // 0 sent the peaks of short frames to their own sensors.
    EXPECT_GE(byPeak->trend.RowChanges(SensorIndex(0, 15)).appends, 1000u);
    if (m.windows != 0) {
      EXPECT_GT(std::count_if(
                    seenByPeak.calls.begin(), seenByPeak.calls.end(),
                    [](const CountingObserver::Call& call) { return call.c == 0 && call.s == 29; }),
                1000);
    }
  }
}

}  // namespace
}  // namespace fbg::test
