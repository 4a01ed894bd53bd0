// Peaks per second through AppendAndCut, end to end: v1.1 frames of 32 x 30
// peaks, window matching, TrendDivisor 1, every history row already full;
// then the same with limits on all 960 sensors (the alarm evaluator as a
// frame observer, every reading inside its limits, the dispatcher draining
// its queue) and with the jump monitor attached but switched off (as the
// window runs it), rounds of each taken in turn so all see the same machine,
// all per second of the decoding thread's CPU time. The
// baseline, measured in the same run, takes the same stream through a plain
// decoder whose history append scrolls the whole row on every peak.
// Then hostile streams, in full 12,800-byte datagrams: the smallest frames
// that cost the most (a spectrum header announcing 65,535 samples it does not
// hold; the same alternating with a one-peak wavelength frame, so every frame
// switches the mode and dirties the row the next spectrum must clear).

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/frame_reassembly.h"
#include "core/physical_value.h"
#include "monitor/alarm_dispatcher.h"
#include "monitor/alarm_evaluator.h"
#include "monitor/jump_monitor.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChannels = 32;
constexpr int kSensors = 30;
constexpr int kDistinctFrames = 512;
constexpr float kBase = 1510000.0f;

float SensorBase(int c, int s) { return 1520000.0f + 1600.0f * s + 10.0f * c; }

std::vector<uint8_t> BuildFrame(int f) {
  std::vector<uint8_t> b{0xFF, 0xFF, 0x00, 0x00, kChannels};
  for (int c = 0; c < kChannels; ++c) b.push_back(kSensors);
  for (int c = 0; c < kChannels; ++c) {
    for (int s = 0; s < kSensors; ++s) {
      // Below 0xFF00 so no payload byte pair forms a start marker.
      const auto w =
          static_cast<uint16_t>(SensorBase(c, s) - kBase + static_cast<float>((f * 7 + s) % 50));
      b.push_back(static_cast<uint8_t>(w & 0xFF));
      b.push_back(static_cast<uint8_t>(w >> 8));
    }
  }
  return b;
}

void Configure(fbg::Tables& t) {
  t.modes.ProtocolVersion = fbg::kProtocolV11;
  t.modes.WindowMatching = 1;
  t.modes.TrendDivisor = 1;
  for (int c = 0; c < kChannels; ++c) {
    for (int s = 0; s < kSensors; ++s) {
      const int k = fbg::SensorIndex(c, s);
      t.sensors.MinWL[k] = SensorBase(c, s) - 700.0f;
      t.sensors.MaxWL[k] = SensorBase(c, s) + 700.0f;
      t.sensors.FUNB[k] = 1.0f;
      t.sensors.WL0[k] = SensorBase(c, s);
    }
  }
}

// The plain way: same cutting, decoding and window matching, but a full row
// moves down one place for every new sample.
struct NaiveStation {
  std::vector<float> rows =
      std::vector<float>(size_t{fbg::kSensorSlotCount} * fbg::kTrendRowCapacity);
  std::vector<float> last = std::vector<float>(fbg::kSensorSlotCount);
  std::vector<float> value = std::vector<float>(fbg::kSensorSlotCount);
  std::vector<float> step = std::vector<float>(fbg::kSensorSlotCount);
  std::vector<uint8_t> buffer;
  uint64_t peaks = 0;

  void Append(const fbg::Tables& t, int c, int j, float x) {
    int s = j;
    for (int i = 0; i < kSensors; ++i) {
      const int k = fbg::SensorIndex(c, i);
      const float lo = t.sensors.MinWL[k].load(std::memory_order_relaxed);
      const float hi = t.sensors.MaxWL[k].load(std::memory_order_relaxed);
      if (lo != 0 && hi != 0 && lo <= x && x <= hi) {
        s = i;
        break;
      }
    }
    const int k = fbg::SensorIndex(c, s);
    value[k] = fbg::PhysicalValue(t, c, s, x);
    last[k] = x;
    float* row = rows.data() + size_t(k) * fbg::kTrendRowCapacity;
    const int n = fbg::kTrendRowCapacity;
    std::memmove(row, row + 1, sizeof(float) * (n - 1));
    step[k] = x - row[n - 1];
    row[n - 1] = x;
    ++peaks;
  }

  void Decode(const fbg::Tables& t, const uint8_t* f, size_t len) {
    const int d = f[4] & 0x3F;
    size_t total = 0;
    for (int c = 0; c < d; ++c) total += f[5 + c];
    if (len != 5 + d + 2 * total) return;
    size_t at = 5 + d;
    for (int c = 0; c < d; ++c)
      for (int j = 0; j < f[5 + c]; ++j, at += 2)
        Append(t, c, j, kBase + static_cast<float>(f[at] | (f[at + 1] << 8)));
  }

  void Feed(const fbg::Tables& t, const uint8_t* bytes, size_t n) {
    buffer.insert(buffer.end(), bytes, bytes + n);
    size_t start = 0;
    for (size_t e = 2; e + 1 < buffer.size(); ++e) {
      if (buffer[e] == 0xFF && buffer[e + 1] == 0xFF) {
        Decode(t, buffer.data() + start, e - start);
        start = e;
      }
    }
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(start));
  }
};

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Frames per second for datagrams made of the pattern repeated, fed for at
// least half a second.
double HostileRate(const std::vector<uint8_t>& pattern, uint32_t divisor) {
  auto tables = std::make_unique<fbg::Tables>();
  tables->modes.ProtocolVersion = fbg::kProtocolV11;
  tables->modes.TrendDivisor = divisor;
  fbg::NullMessageSink sink;
  const fbg::DecodeContext ctx{*tables, sink, nullptr};
  auto rb = std::make_unique<fbg::ReceiveBuffer>();
  fbg::ResetReceiveBuffer(*rb);
  std::vector<uint8_t> datagram;
  while (datagram.size() + pattern.size() <= 12800) {
    datagram.insert(datagram.end(), pattern.begin(), pattern.end());
  }
  const uint64_t before = tables->counters.FramesDecoded.load();
  const auto t0 = Clock::now();
  auto t1 = t0;
  while (Seconds(t0, t1) < 0.5) {
    fbg::AppendAndCut(*rb, datagram.data(), datagram.size(), ctx);
    t1 = Clock::now();
  }
  return static_cast<double>(tables->counters.FramesDecoded.load() - before) / Seconds(t0, t1);
}

}  // namespace

int main(int argc, char** argv) {
  // --no-baseline: only the station's path, for profiling.
  const bool baseline = !(argc > 1 && std::strcmp(argv[1], "--no-baseline") == 0);
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < kDistinctFrames; ++f) frames.push_back(BuildFrame(f));
  const double peaksPerFrame = kChannels * kSensors;

  auto tables = std::make_unique<fbg::Tables>();
  Configure(*tables);
  fbg::NullMessageSink sink;
  const fbg::DecodeContext ctx{*tables, sink, nullptr};
  auto rb = std::make_unique<fbg::ReceiveBuffer>();
  fbg::ResetReceiveBuffer(*rb);

  // Fill every row to its capacity first.
  for (int f = 0; f < fbg::kTrendRowCapacity + 8; ++f) {
    const auto& fr = frames[f % kDistinctFrames];
    fbg::AppendAndCut(*rb, fr.data(), fr.size(), ctx);
  }
  if (tables->trend.TrendLast(fbg::SensorIndex(31, 29)) != fbg::kTrendRowCapacity - 1) {
    std::fprintf(stderr, "rows did not fill\n");
    return 1;
  }

  constexpr int kTimedFrames = 60000;
  const uint64_t before = tables->counters.PeaksAssigned.load();
  const auto t0 = Clock::now();
  for (int f = 0; f < kTimedFrames; ++f) {
    const auto& fr = frames[f % kDistinctFrames];
    fbg::AppendAndCut(*rb, fr.data(), fr.size(), ctx);
  }
  const auto t1 = Clock::now();
  const double peaks = static_cast<double>(tables->counters.PeaksAssigned.load() - before);
  const double rate = peaks / Seconds(t0, t1);

  std::printf("frames_timed: %d frames\n", kTimedFrames);
  std::printf("peaks_per_frame: %.0f peaks\n", peaksPerFrame);
  std::printf("decode_rate: %.0f peaks/s\n", rate);

  {
    // Limits on the physical value (0..50 here) of every sensor, none crossed.
    fbg::AlarmLimits limits;
    for (fbg::SensorLimits& l : limits.sensors) {
      l.loLo = -200.0f;
      l.lo = -100.0f;
      l.hi = 100.0f;
      l.hiHi = 200.0f;
      l.hysteresis = 1.0f;
    }
    fbg::AlarmEvaluator alarms(*tables);
    alarms.SetLimits(limits);
    fbg::AlarmDispatcher dispatcher(*tables, alarms.Queue(), {});
    dispatcher.Start();
    fbg::FrameObserver* const observers[] = {&alarms};
    const fbg::DecodeContext watched{*tables, sink, nullptr, observers};
    constexpr int kRounds = 5;
    constexpr int kRoundFrames = 20000;
    // Per second of this thread's CPU time: on a machine shared with other
    // work, time spent descheduled would otherwise decide the comparison.
    const auto cpuSeconds = [] {
      timespec t{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    const auto timed = [&](const fbg::DecodeContext& c) {
      const uint64_t p0 = tables->counters.PeaksAssigned.load();
      const double r0 = cpuSeconds();
      for (int f = 0; f < kRoundFrames; ++f) {
        const auto& fr = frames[f % kDistinctFrames];
        fbg::AppendAndCut(*rb, fr.data(), fr.size(), c);
      }
      const double r1 = cpuSeconds();
      return static_cast<double>(tables->counters.PeaksAssigned.load() - p0) / (r1 - r0);
    };
    fbg::JumpMonitor jumps(*tables, sink);
    tables->modes.JumpMonitorOn = 0;
    const fbg::DecodeContext monitored{*tables, sink, &jumps};
    double bestPlain = 0.0;
    double bestWatched = 0.0;
    double bestMonitored = 0.0;
    for (int r = 0; r < kRounds; ++r) {
      bestPlain = std::max(bestPlain, timed(ctx));
      bestWatched = std::max(bestWatched, timed(watched));
      bestMonitored = std::max(bestMonitored, timed(monitored));
    }
    dispatcher.Stop();
    std::printf("decode_rate_without_limits_cpu: %.0f peaks/s\n", bestPlain);
    std::printf("decode_rate_with_limits: %.0f peaks/s\n", bestWatched);
    std::printf("decode_rate_with_limits_share: %.1f %%\n", 100.0 * bestWatched / bestPlain);
    std::printf("decode_rate_jump_monitor_off_cpu: %.0f peaks/s\n", bestMonitored);
    std::printf("decode_rate_jump_monitor_off_share: %.1f %%\n", 100.0 * bestMonitored / bestPlain);
  }

  const std::vector<uint8_t> header{0xFF, 0xFF, 0x00, 0x00, 0x40, 0xFE, 0xFE};
  std::vector<uint8_t> flip = header;
  for (uint8_t b : {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x01, 0x10, 0x27}) flip.push_back(b);
  std::printf("hostile_spectrum_header_rate: %.0f frames/s\n", HostileRate(header, 1));
  std::printf("hostile_mode_flip_rate: %.0f frames/s\n", HostileRate(flip, 2));
  if (!baseline) return 0;

  NaiveStation naive;
  constexpr int kNaiveFrames = 400;
  const auto n0 = Clock::now();
  for (int f = 0; f < kNaiveFrames; ++f) {
    const auto& fr = frames[f % kDistinctFrames];
    naive.Feed(*tables, fr.data(), fr.size());
  }
  const auto n1 = Clock::now();
  const double naiveRate = static_cast<double>(naive.peaks) / Seconds(n0, n1);

  std::printf("naive_scroll_rate: %.0f peaks/s\n", naiveRate);
  std::printf("speedup: %.1f x\n", rate / naiveRate);
  return 0;
}
