// Sampling period accuracy and CPU use of the recorder's sampling loop: the
// same clock (sleep until shortly before each absolute deadline, then spin)
// and the same per-sample work (a snapshot of all 960 slots) as the sampler,
// with a steady-clock reading at the start of every sample.
//
// Figures per rate: mean period error (% of the period), 99th percentile of
// |interval - period| (us), missed deadlines, and the sampling thread's CPU
// time as % of one core. Usage: bench_sampling [seconds-per-rate-scale]

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "core/tables.h"
#include "recording/record_row.h"
#include "sample/sample_clock.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Case {
  const char* name;
  float rate;
  double seconds;
};

double ThreadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void Run(const Case& c, const fbg::Tables& tables, double scale) {
  const auto period = fbg::SamplePeriod(c.rate);
  const auto samples = static_cast<size_t>(c.rate * c.seconds * scale) + 1;
  std::vector<Clock::time_point> stamps;
  stamps.reserve(samples);
  std::atomic<int32_t> running{1};
  double cpu = 0.0, wall = 0.0;
  uint64_t missed = 0;

  std::thread sampler([&] {
    fbg::SampleClock::TightenTimerSlack();
    auto sample = std::make_unique<fbg::RecordSample>();
    fbg::RecordClock recordClock;
    fbg::SampleClock clock(period);
    const double cpuStart = ThreadCpuSeconds();
    const auto start = Clock::now();
    clock.Restart(start);
    while (stamps.size() < samples) {
      stamps.push_back(Clock::now());
      fbg::TakeSnapshot(tables, recordClock.Now(), *sample);
      if (!clock.WaitNext(running)) break;
    }
    wall = std::chrono::duration<double>(Clock::now() - start).count();
    cpu = ThreadCpuSeconds() - cpuStart;
    missed = clock.MissedDeadlines();
  });
  sampler.join();

  const double nominal = static_cast<double>(period.count());
  std::vector<double> deviation;
  double sum = 0.0;
  for (size_t i = 1; i < stamps.size(); ++i) {
    const double interval =
        std::chrono::duration<double, std::micro>(stamps[i] - stamps[i - 1]).count();
    sum += interval;
    deviation.push_back(std::fabs(interval - nominal));
  }
  std::sort(deviation.begin(), deviation.end());
  const double mean = sum / static_cast<double>(deviation.size());
  const double p99 = deviation[std::min(deviation.size() - 1, deviation.size() * 99 / 100)];
  std::printf("%s_intervals: %zu samples\n", c.name, deviation.size());
  std::printf("%s_mean_period_error: %.4f %%\n", c.name,
              std::fabs(mean - nominal) / nominal * 100.0);
  std::printf("%s_p99_period_deviation: %.1f us\n", c.name, p99);
  std::printf("%s_max_period_deviation: %.1f us\n", c.name, deviation.back());
  std::printf("%s_missed_deadlines: %llu periods\n", c.name,
              static_cast<unsigned long long>(missed));
  std::printf("%s_sampler_cpu: %.2f %%\n", c.name, cpu / wall * 100.0);
}

}  // namespace

int main(int argc, char** argv) {
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  auto tables = std::make_unique<fbg::Tables>();
  for (auto& p : tables->ChannelPresent) p = 1;
  for (int k = 0; k < fbg::kSensorSlotCount; ++k)
    tables->sensors.LastWavelength[k] = 1550000.0f + k;
  const Case cases[] = {
      {"rate_1hz", 1.0f, 10.0}, {"rate_1khz", 1000.0f, 5.0}, {"rate_10khz", 10000.0f, 3.0}};
  for (const Case& c : cases) Run(c, *tables, scale);
  return 0;
}
