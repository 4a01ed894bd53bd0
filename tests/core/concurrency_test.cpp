// The receive path, display reads and window-thread resets running at once.
// Under ThreadSanitizer this must report nothing; in every build no read may
// leave its row.

#include <atomic>
#include <thread>

#include "core/physical_value.h"
#include "tests/core/core_fixture.h"

namespace fbg::test {
namespace {

// Runs frame decoding on the test thread while one thread reads trend rows, sensor values and
// physical values. A second thread meanwhile rewrites the trend divisor and window edges and
// resets live values and trend indexes. Sixteen wavelength frames of 8 channels by 10 sensors,
// each shifting the peaks by 3, and one v1.1 spectrum are fed 3000 times in turn. More than 2900
// of them must decode.
TEST_F(CoreTest, DecodingReadingAndResettingConcurrently) {
  T().modes.ProtocolVersion = kProtocolV11;
  T().modes.WindowMatching = 1;
  std::vector<Bytes> frames;
  for (int f = 0; f < 16; ++f) {
    std::vector<std::vector<uint16_t>> ch(8);
    for (int c = 0; c < 8; ++c)
      for (int s = 0; s < 10; ++s) ch[c].push_back(static_cast<uint16_t>(10000 + 1500 * s + f * 3));
    frames.push_back(V1Frame(ch));
  }
  frames.push_back(V11Spectrum(2, std::vector<uint16_t>(300, 31000)));

  std::atomic<bool> stop{false};
  std::thread reader([&] {
    double sink = 0;
    while (!stop.load()) {
      for (int k = 0; k < kSensorSlotCount; k += 7) {
        const TrendRowView row = T().trend.Row(k);
        // Clamping last to the row capacity keeps the loop inside the row whatever value a
        // concurrent reset leaves.
        const int last = std::min(row.last, kTrendRowCapacity - 1);
        for (int i = 0; i <= last; i += 64) sink += row.At(i);
        sink += T().sensors.SensorValue[k].load(std::memory_order_relaxed);
        // k / 30 and k % 30 split the slot into channel and sensor, as slot = channel * 30 +
        // sensor.
        sink += PhysicalValue(T(), k / 30, k % 30, 1550000.0f);
      }
    }
    volatile double keep = sink;  // the reads must not be optimised away
    (void)keep;
  });
  std::thread window([&] {
    for (int round = 0; !stop.load(); ++round) {
      // round % 5 walks the first five entries of kTrendDivisors, and the edge writes move to the
      // next slot each round.
      T().modes.TrendDivisor.store(kTrendDivisors[round % 5]);
      T().sensors.MinWL[round % kSensorSlotCount].store(1515000.0f);
      T().sensors.MaxWL[round % kSensorSlotCount].store(1560000.0f);
      // Live resets every 50th round and trend-index resets every 70th fall in the middle of
      // decoding.
      if (round % 50 == 0) ResetLive(T());
      if (round % 70 == 0) ResetTrendIndexes(T());
      std::this_thread::yield();
    }
  });

  DecodeContext ctx = Context();
  for (int i = 0; i < 3000; ++i) {
    const Bytes& f = frames[i % frames.size()];
    AppendAndCut(*rb_, f.data(), f.size(), ctx);
  }
  // Set only once all 3000 feeds are done, so both threads run for the whole decode.
  stop = true;
  reader.join();
  window.join();
  EXPECT_GT(T().counters.FramesDecoded.load(), 2900u);
}

}  // namespace
}  // namespace fbg::test
