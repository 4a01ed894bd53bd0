// Receive times of frames and of history samples: the ring of frame times
// across its wrap, the mapping of a row's samples to frames, the stamp the
// reassembler gives every frame, and readers racing the writer.

#include "core/frame_times.h"

#include <atomic>
#include <thread>

#include "tests/core/core_fixture.h"

namespace fbg::test {
namespace {

constexpr int64_t kNsPerFrame = 1000;  // a frame's time: its number x this
constexpr uint64_t kRing = FrameTimes::kCapacity;

// Frames first..first+count-1 stamped as the receive worker stamps them,
// each carrying a sample for slot (the frame number as the wavelength) when
// every is 1 or the frame number is a multiple of it.
void RunFrames(Tables& t, int slot, uint64_t count, uint64_t every = 1, uint64_t first = 1) {
  for (uint64_t f = first; f < first + count; ++f) {
    t.frameTimes.BeginFrame(static_cast<int64_t>(f) * kNsPerFrame);
    if (f % every != 0) continue;
    t.trend.NoteFrame(slot, t.frameTimes.CurrentFrame());
    float step = 0;
    t.trend.Append(slot, static_cast<float>(f), t.TrendRowLengthNow(), &step);
  }
}

TEST_F(CoreTest, FrameTimesAreKeptForTheLastRingOfFramesAcrossTheWrap) {
  const uint64_t frames = 2 * kRing + 123;  // the ring turned twice and a bit
  RunFrames(T(), 0, frames);
  const struct {
    uint64_t frame;
    bool known;
  } cases[] = {
      {0, false},                  // no frame
      {1, false},                  // long gone
      {frames - kRing, false},     // its place holds the newest frame now
      {frames - kRing + 1, true},  // the oldest still held
      {2 * kRing, true},           // at the ring's place 0
      {frames - 1, true},
      {frames, true},       // the newest
      {frames + 1, false},  // not begun yet
  };
  for (const auto& c : cases) {
    const std::optional<int64_t> t = T().frameTimes.ReceivedAt(c.frame);
    ASSERT_EQ(t.has_value(), c.known) << c.frame;
    if (c.known) {
      EXPECT_EQ(*t, static_cast<int64_t>(c.frame) * kNsPerFrame) << c.frame;
    }
  }
}

TEST_F(CoreTest, EverySampleOfAFullWrappedRowMapsToItsFrame) {
  T().modes.TrendDivisor = 1;  // the longest row: 12,288 samples
  const int slot = SensorIndex(3, 7);
  const uint64_t frames = 3 * kRing + 77;
  RunFrames(T(), slot, frames);
  const TrendRowView row = T().trend.Row(slot);
  ASSERT_EQ(row.last, kTrendRowCapacity - 1);
  EXPECT_EQ(T().trend.NewestFrame(slot), frames);
  for (int32_t i : {0, 1, 4095, 8191, kTrendRowCapacity - 2, kTrendRowCapacity - 1}) {
    // The sample's value is its frame number.
    const auto frame = static_cast<int64_t>(row.At(i));
    const std::optional<int64_t> t = T().frameTimes.SampleTime(T().trend.NewestFrame(slot), row, i);
    ASSERT_TRUE(t.has_value()) << i;
    EXPECT_EQ(*t, frame * kNsPerFrame) << i;
  }
  EXPECT_FALSE(T().frameTimes.SampleTime(T().trend.NewestFrame(slot), row, -1).has_value());
  EXPECT_FALSE(
      T().frameTimes.SampleTime(T().trend.NewestFrame(slot), row, row.last + 1).has_value());
  // A row no frame stamped has no times.
  const int other = SensorIndex(0, 0);
  float step = 0;
  T().trend.Append(other, 1.0f, T().TrendRowLengthNow(), &step);
  EXPECT_FALSE(
      T().frameTimes.SampleTime(T().trend.NewestFrame(other), T().trend.Row(other), 0).has_value());
}

TEST_F(CoreTest, ASensorMissingFromFramesGetsTheTimeOfItsNewestFrame) {
  RunFrames(T(), 5, 40, 4);  // a sample every fourth frame: frames 4, 8 .. 40
  const TrendRowView row = T().trend.Row(5);
  ASSERT_EQ(row.last, 9);
  EXPECT_EQ(T().frameTimes.SampleTime(T().trend.NewestFrame(5), row, row.last), 40 * kNsPerFrame);
  // Older samples count one frame back per sample: never older than they are.
  EXPECT_EQ(T().frameTimes.SampleTime(T().trend.NewestFrame(5), row, 0), 31 * kNsPerFrame);
}

TEST_F(CoreTest, AResetOrASpectrumForgetsTheRowsFrame) {
  for (int kind = 0; kind < 3; ++kind) {
    const int slot = SensorIndex(2, kind);
    RunFrames(T(), slot, 20);
    ASSERT_EQ(T().trend.NewestFrame(slot), T().frameTimes.CurrentFrame()) << kind;
    const float spectrum[] = {1.0f, 2.0f};
    if (kind == 0) T().trend.MarkEmpty(slot);
    if (kind == 1) T().trend.ClearRow(slot, T().TrendRowLengthNow());
    if (kind == 2) T().trend.StoreSpectrum(slot, spectrum, 2);
    EXPECT_EQ(T().trend.NewestFrame(slot), 0u) << kind;
    // Samples appended without a frame (tables filled directly) have no time.
    float step = 0;
    T().trend.Append(slot, 5.0f, T().TrendRowLengthNow(), &step);
    EXPECT_FALSE(T().frameTimes.SampleTime(T().trend.NewestFrame(slot), T().trend.Row(slot), 0))
        << kind;
  }
}

TEST_F(CoreTest, TheReassemblerStampsEveryFrameWithTheTimeItsBytesArrived) {
  T().modes.ProtocolVersion = kProtocolV11;
  const Bytes frame = V1Frame({{40000, 41000}});
  const int64_t before = FrameTimes::Now();
  Feed(Concat({frame, frame, frame}));  // the third waits for its end marker
  const int64_t after = FrameTimes::Now();
  const int slot = SensorIndex(0, 1);
  const TrendRowView row = T().trend.Row(slot);
  ASSERT_GE(row.last, 1);
  for (int32_t i = 0; i <= row.last; ++i) {
    const std::optional<int64_t> t = T().frameTimes.SampleTime(T().trend.NewestFrame(slot), row, i);
    ASSERT_TRUE(t.has_value()) << i;
    EXPECT_GE(*t, before);
    EXPECT_LE(*t, after);
  }
}

// Under ThreadSanitizer: no report. In every build a reader gets either no
// time or the frame's own, never a newer frame's that took its place.
TEST_F(CoreTest, ReadersRacingTheWriterGetTheFramesOwnTimeOrNone) {
  const int slot = SensorIndex(1, 1);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> wrong{0};
  std::atomic<uint64_t> known{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const uint64_t newest = T().trend.NewestFrame(slot);
      // The newest frames and the ones the writer is about to overwrite.
      for (uint64_t f :
           {newest, newest > 1 ? newest - 1 : 0, newest > kRing ? newest - kRing + 1 : 0,
            newest > kRing ? newest - kRing + 2 : 0}) {
        const std::optional<int64_t> t = T().frameTimes.ReceivedAt(f);
        if (!t) continue;
        known.fetch_add(1);
        if (*t != static_cast<int64_t>(f) * kNsPerFrame) wrong.fetch_add(1);
      }
      const TrendRowView row = T().trend.Row(slot);
      if (row.last >= 0) {
        const std::optional<int64_t> t =
            T().frameTimes.SampleTime(T().trend.NewestFrame(slot), row, 0);
        if (t && *t % kNsPerFrame != 0) wrong.fetch_add(1);
      }
    }
  });
  // Until the reader has seen enough while the ring turns (bounded).
  uint64_t next = 1;
  for (int round = 0; round < 20 || (round < 2000 && known.load() < 1000); ++round) {
    RunFrames(T(), slot, kRing, 1, next);
    next += kRing;
  }
  stop.store(true);
  reader.join();
  EXPECT_EQ(wrong.load(), 0u);
  EXPECT_GT(known.load(), 0u);
}

}  // namespace
}  // namespace fbg::test
