// The every-frame queue: order and counts through a writer that lags, and
// resident memory that follows what the queue holds rather than its size.

#include "sample/frame_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

namespace fbg::test {
namespace {

// The sample's number travels in its first wavelength.
void Push(FrameQueue& q, uint64_t number, bool fillWhole = false) {
  RecordSample* slot = q.Reserve();
  ASSERT_NE(slot, nullptr) << number;
  if (fillWhole) std::memset(static_cast<void*>(slot), 0x5a, sizeof *slot);
  slot->wavelength[0] = static_cast<float>(number);
  q.Publish();
}

// Pops n samples, checking they come in order from *next on.
void PopChecked(FrameQueue& q, uint32_t n, uint64_t* next) {
  ASSERT_GE(q.Ready(), n);
  for (uint32_t i = 0; i < n; ++i) {
    ASSERT_EQ(q.At(i).wavelength[0], static_cast<float>(*next + i)) << *next + i;
  }
  q.Pop(n);
  *next += n;
}

struct LagCase {
  const char* name;
  uint32_t depth;  // samples queued before the writer takes them
  uint32_t take;   // samples the writer takes each time
};

TEST(FrameQueue, SamplesComeOutInOrderWhateverTheWriterLag) {
  constexpr LagCase kCases[] = {
      {"one at a time", 1, 1},
      {"a dozen, all taken", 12, 12},
      {"across chunk ends", 45, 7},
      {"a whole queue, taken in pieces", kFrameQueueSlots, 1000},
  };
  for (const LagCase& c : kCases) {
    SCOPED_TRACE(c.name);
    FrameQueue q;
    ASSERT_TRUE(q.Allocate());
    uint64_t pushed = 0;
    uint64_t next = 0;
    // Three laps of the queue's size, so every chunk is reused.
    while (pushed < 3 * kFrameQueueSlots) {
      while (q.Ready() < c.depth) Push(q, pushed++);
      while (q.Ready() > 0) PopChecked(q, std::min(c.take, q.Ready()), &next);
    }
    EXPECT_EQ(next, pushed);
    EXPECT_EQ(q.Overflowed(), 0u);
    EXPECT_EQ(q.HighWater(), c.depth);
  }
}

TEST(FrameQueue, AFullQueueCountsWhatItRefusesAndGoesOnInOrder) {
  FrameQueue q;
  ASSERT_TRUE(q.Allocate(256));
  uint64_t next = 0;
  for (uint64_t i = 0; i < 5; ++i) Push(q, i);
  PopChecked(q, 5, &next);  // the oldest sample now sits mid-chunk
  for (uint64_t i = 5; i < 5 + 256; ++i) Push(q, i);
  EXPECT_EQ(q.Reserve(), nullptr);
  EXPECT_EQ(q.Reserve(), nullptr);
  EXPECT_EQ(q.Overflowed(), 2u);
  EXPECT_EQ(q.HighWater(), 256u);
  PopChecked(q, 100, &next);
  for (uint64_t i = 261; i < 361; ++i) Push(q, i);
  PopChecked(q, 256, &next);
  EXPECT_EQ(q.Ready(), 0u);
  EXPECT_FALSE(q.Allocate(100));  // not whole chunks
  EXPECT_FALSE(q.Allocate(2 * kFrameQueueSlots));
}

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// A writer that keeps up holds a few samples; the queue must not keep its
// whole size (64 MB) resident for them, as a ring visiting every slot did.
TEST(FrameQueue, ResidentMemoryFollowsWhatTheQueueHolds) {
  FrameQueue q;
  ASSERT_TRUE(q.Allocate());
  const long before = ResidentBytes();
  uint64_t pushed = 0;
  uint64_t next = 0;
  for (int lap = 0; lap < 3; ++lap) {
    for (uint32_t i = 0; i < kFrameQueueSlots / 8; ++i) {
      for (int k = 0; k < 8; ++k) Push(q, pushed++, true);
      PopChecked(q, 8, &next);
    }
  }
  const long grown = ResidentBytes() - before;
  // Eight samples of 7.7 KB span at most two chunks of slots; allow a few
  // megabytes for them and whatever else the process touches meanwhile.
  constexpr long allowed = 4L << 20;
  EXPECT_LE(grown, allowed) << "resident memory grew by " << grown << " bytes";
}

TEST(FrameQueue, AProducerAndAConsumerThreadPassEverySampleInOrder) {
  FrameQueue q;
  ASSERT_TRUE(q.Allocate(1024));
  constexpr uint64_t kSamples = 200000;
  std::thread producer([&] {
    for (uint64_t i = 0; i < kSamples;) {
      if (RecordSample* slot = q.Reserve()) {
        slot->wavelength[0] = static_cast<float>(i);  // exact below 2^24
        q.Publish();
        ++i;
      } else {
        std::this_thread::yield();
      }
    }
  });
  // The consumer drains to the end even after a fault, so the producer ends.
  uint64_t next = 0;
  uint64_t outOfOrder = 0;
  while (next < kSamples) {
    const uint32_t ready = q.Ready();
    for (uint32_t i = 0; i < ready; ++i) {
      if (q.At(i).wavelength[0] != static_cast<float>(next + i)) ++outOfOrder;
    }
    q.Pop(ready);
    next += ready;
  }
  producer.join();
  EXPECT_EQ(outOfOrder, 0u);
  EXPECT_EQ(next, kSamples);
}

}  // namespace
}  // namespace fbg::test
