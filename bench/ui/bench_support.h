#pragma once
// Shared pieces of the display benchmarks: timing figures and tables filled
// the way the receive worker fills them.

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/tables.h"

namespace fbg::bench {

// The benchmarks need no display; a set QT_QPA_PLATFORM is respected.
inline void UseOffscreenPlatformByDefault() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Wall time, and the CPU time of the calling thread: on a shared machine the
// wall time includes waiting for a core, the CPU time does not.
class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()), cpuStart_(ThreadCpuMs()) {}
  double Ms() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
        .count();
  }
  double CpuMs() const { return ThreadCpuMs() - cpuStart_; }

 private:
  static double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  }
  std::chrono::steady_clock::time_point start_;
  double cpuStart_;
};

// Wall and CPU milliseconds of a series of passes.
struct Timings {
  std::vector<double> wall;
  std::vector<double> cpu;
  void Add(const Stopwatch& sw) {
    wall.push_back(sw.Ms());
    cpu.push_back(sw.CpuMs());
  }
};

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double Max(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

inline void Print(const char* name, double value, const char* unit) {
  std::printf("%s: %.3f %s\n", name, value, unit);
}

// name_median, name_max (wall) and name_cpu_median, name_cpu_max.
inline void PrintTimings(const std::string& name, const Timings& t) {
  Print((name + "_median").c_str(), Median(t.wall), "ms");
  Print((name + "_max").c_str(), Max(t.wall), "ms");
  Print((name + "_cpu_median").c_str(), Median(t.cpu), "ms");
  Print((name + "_cpu_max").c_str(), Max(t.cpu), "ms");
}

// A wavelength that moves like a grating under slow strain plus noise, kept
// inside the graph's default range: sensor s of every channel in its own band.
inline float SyntheticWavelength(int channel, int sensor, int64_t t) {
  const double base = 1511000.0 + 1800.0 * sensor + 7.0 * channel;
  const double slow = 300.0 * std::sin(0.002 * static_cast<double>(t) + 0.37 * channel + sensor);
  const double noise = 25.0 * std::sin(1.7 * static_cast<double>(t) * (sensor + 1) + channel);
  return static_cast<float>(base + slow + noise);
}

// Every channel and sensor present; one reading appended to every sensor,
// with the live fields peak assignment keeps.
inline void WriteReading(Tables& t, int64_t time) {
  constexpr auto r = std::memory_order_relaxed;
  const int rowLength = t.TrendRowLengthNow();
  for (int c = 0; c < kChannelCount; ++c) {
    t.ChannelPresent[c].store(1, r);
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      const int i = SensorIndex(c, s);
      const float wl = SyntheticWavelength(c, s, time);
      float step = 0;
      t.trend.Append(i, wl, rowLength, &step);
      auto& st = t.sensors;
      st.SensorPresent[i].store(1, r);
      st.LastWavelength[i].store(wl, r);
      const float value = (wl - 1550000.0f) * 0.01f;
      st.SensorValue[i].store(value, r);
      if (st.MinWavelengthSeen[i].load(r) == 0 || wl < st.MinWavelengthSeen[i].load(r))
        st.MinWavelengthSeen[i].store(wl, r);
      if (wl > st.MaxWavelengthSeen[i].load(r)) st.MaxWavelengthSeen[i].store(wl, r);
      if (value < st.MinValueSeen[i].load(r)) st.MinValueSeen[i].store(value, r);
      if (value > st.MaxValueSeen[i].load(r)) st.MaxValueSeen[i].store(value, r);
      st.WavelengthStep[i].store(step, r);
      st.ValueStep[i].store(step * 0.01f, r);
    }
  }
}

}  // namespace fbg::bench
