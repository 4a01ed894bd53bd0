// Publishing end to end: 960 present sensors, samples through the publisher
// (and its spool folder) to a real local mosquitto at QoS 1, received by a
// subscriber in the same run. Runs json and influx as fast as they go, then
// json at a fixed rate with the broker stopped for 5 s in the middle (the
// samples are spooled and delivered after). Prints "name: value unit" lines.
//
// Usage: bench_publish [SAMPLES_JSON [SAMPLES_INFLUX]]

#include <dirent.h>
#include <mosquitto.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "publish/publisher.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr char kPrefix[] = "bench/station";
constexpr int64_t kFirstTime = 1'700'000'000'000'000'000;

class QuietSink final : public fbg::MessageSink {
 public:
  void Post(fbg::WindowMessage, std::string_view text) noexcept override {
    if (!text.empty())
      std::fprintf(stderr, "status: %.*s\n", static_cast<int>(text.size()), text.data());
  }
};

// Counts what arrives and checks that every sample comes once and in order:
// the sample's number is its time in ns after kFirstTime (both formats carry
// the time; json as text, so the number is taken from "seq").
class CountingSubscriber {
 public:
  CountingSubscriber(int port, bool json, const std::string& clientId) : json_(json) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(clientId.c_str(), false, this);
    mosquitto_message_callback_set(mosq_, &CountingSubscriber::OnMessage);
    mosquitto_connect_callback_set(mosq_, [](struct mosquitto* m, void*, int rc) {
      if (rc == 0) mosquitto_subscribe(m, nullptr, (std::string(kPrefix) + "/readings").c_str(), 1);
    });
    mosquitto_subscribe_callback_set(mosq_,
                                     [](struct mosquitto*, void* self, int, int, const int*) {
                                       static_cast<CountingSubscriber*>(self)->subscribed_ = true;
                                     });
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    mosquitto_connect(mosq_, "127.0.0.1", port, 30);
    mosquitto_loop_start(mosq_);
    const auto deadline = Clock::now() + 5s;
    while (!subscribed_ && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  }
  ~CountingSubscriber() {
    mosquitto_disconnect(mosq_);
    // Not forced: a cancelled loop thread may leave the client's mutex locked.
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
  }
  uint64_t received() const { return next_.load(); }
  uint64_t duplicates() const { return duplicates_.load(); }
  uint64_t outOfOrder() const { return outOfOrder_.load(); }
  uint64_t bytes() const { return bytes_.load(); }
  Clock::time_point lastAt() const { return Clock::time_point(Clock::duration(lastAt_.load())); }

 private:
  static void OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* m) {
    auto* s = static_cast<CountingSubscriber*>(self);
    const std::string_view text(static_cast<const char*>(m->payload),
                                static_cast<size_t>(m->payloadlen));
    uint64_t n = 0;
    if (s->json_) {
      const size_t at = text.find("\"seq\":");
      n = std::strtoull(text.data() + at + 6, nullptr, 10);
    } else {
      const size_t end = text.find('\n');
      const size_t sp = text.rfind(' ', end);
      n = static_cast<uint64_t>(std::strtoll(text.data() + sp + 1, nullptr, 10) - kFirstTime);
    }
    s->bytes_ += static_cast<uint64_t>(m->payloadlen);
    const uint64_t expected = s->next_.load();
    if (n == expected) {
      s->next_ = expected + 1;
    } else if (n < expected) {
      ++s->duplicates_;  // sent again after a lost connection
    } else {
      ++s->outOfOrder_;
    }
    s->lastAt_ = Clock::now().time_since_epoch().count();
  }

  bool json_;
  struct mosquitto* mosq_ = nullptr;
  std::atomic<bool> subscribed_{false};
  std::atomic<uint64_t> next_{0}, duplicates_{0}, outOfOrder_{0}, bytes_{0};
  std::atomic<Clock::rep> lastAt_{0};
};

// CPU seconds of the thread named name in this process.
double ThreadCpuSeconds(const char* name) {
  DIR* d = opendir("/proc/self/task");
  if (d == nullptr) return 0.0;
  double seconds = 0.0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + e->d_name;
    std::string comm;
    std::getline(std::ifstream(base + "/comm"), comm);
    if (comm != name) continue;
    std::string stat;
    std::getline(std::ifstream(base + "/stat"), stat);
    const size_t close = stat.rfind(')');
    // Fields after the name: state is field 3; utime 14, stime 15.
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    seconds += static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  closedir(d);
  return seconds;
}

std::unique_ptr<fbg::RecordSample> FullSample() {
  auto s = std::make_unique<fbg::RecordSample>();
  *s = fbg::RecordSample{};
  for (int c = 0; c < fbg::kChannelCount; ++c) s->channelPresent[c] = 1;
  for (int k = 0; k < fbg::kSensorSlotCount; ++k) {
    s->wavelength[k] = 1510000.0f + 137.25f * static_cast<float>(k);
    s->value[k] = 0.001f * static_cast<float>(k) - 0.25f;
  }
  return s;
}

struct RunResult {
  double seconds = 0;
  uint64_t received = 0;
  uint64_t duplicates = 0;
  uint64_t outOfOrder = 0;
  uint64_t bytes = 0;
  double cpu = 0;
  fbg::PublisherStatus status;
};

// samples: how many; rate 0 = as fast as the publisher takes them;
// outageAt: stop the broker after this many samples for 5 s (0: never).
RunResult Run(fbg::PayloadFormat format, uint64_t samples, double rate, uint64_t outageAt,
              const char* label) {
  fbg::test::BrokerOptions options;
  options.persistent = outageAt > 0;
  fbg::test::MosquittoBroker broker(options);
  if (!broker.Start()) {
    std::fprintf(stderr, "the broker did not start\n");
    std::exit(1);
  }
  const bool json = format == fbg::PayloadFormat::Json;
  CountingSubscriber sub(broker.port(), json, std::string("bench-sub-") + label);
  if (outageAt > 0) {
    // The subscription must be in the broker's saved state before it stops.
    const auto deadline = Clock::now() + 10s;
    while (!std::filesystem::exists(broker.dir() / "mosquitto.db") && Clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
  }
  fbg::test::TempDir spoolDir;
  QuietSink sink;
  fbg::Publisher publisher(sink);
  fbg::PublishConfig config;
  config.broker.host = "127.0.0.1";
  config.broker.port = static_cast<uint16_t>(broker.port());
  config.topicPrefix = kPrefix;
  config.format = format;
  config.qos = 1;
  config.spoolDir = (spoolDir / "spool").string();
  config.spoolMaxBytes = uint64_t{4} << 30;
  if (const fbg::Status started = publisher.Start(config); !started) {
    std::fprintf(stderr, "publisher: %s\n", started.Reason().c_str());
    std::exit(1);
  }
  std::this_thread::sleep_for(200ms);  // connected
  auto sample = FullSample();
  const double cpuBefore = ThreadCpuSeconds("fbg-publish");
  const auto start = Clock::now();
  std::thread outage;
  for (uint64_t i = 0; i < samples; ++i) {
    if (rate > 0)
      std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(i / rate)));
    if (outageAt > 0 && i == outageAt) {
      outage = std::thread([&broker] {
        broker.Stop();
        std::this_thread::sleep_for(5s);
        broker.Start();
      });
    }
    // Never more than the queue holds: the producer of a benchmark waits,
    // the sampler of a real run would count the overflow instead.
    while (i - publisher.Status().offered >= fbg::kPublishQueueSlots - 8) std::this_thread::yield();
    sample->time.epochNs = kFirstTime + static_cast<int64_t>(i);
    publisher.Offer(*sample);
  }
  if (outage.joinable()) outage.join();
  const auto deadline = Clock::now() + 120s;
  while (sub.received() < samples && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  RunResult r;
  r.seconds = std::chrono::duration<double>(sub.lastAt() - start).count();
  r.cpu = ThreadCpuSeconds("fbg-publish") - cpuBefore;
  r.status = publisher.Status();
  publisher.Stop();
  r.received = sub.received();
  r.duplicates = sub.duplicates();
  r.outOfOrder = sub.outOfOrder();
  r.bytes = sub.bytes();
  return r;
}

void Print(const char* name, const RunResult& r, uint64_t samples) {
  std::printf("%s_samples: %llu samples\n", name, static_cast<unsigned long long>(samples));
  std::printf("%s_published_rate: %.0f samples/s\n", name, r.status.delivered / r.seconds);
  std::printf("%s_received_rate: %.0f samples/s\n", name, r.received / r.seconds);
  std::printf("%s_received_in_order_once: %llu samples\n", name,
              static_cast<unsigned long long>(r.received));
  std::printf("%s_duplicates: %llu samples\n", name, static_cast<unsigned long long>(r.duplicates));
  std::printf("%s_out_of_order: %llu samples\n", name,
              static_cast<unsigned long long>(r.outOfOrder));
  std::printf("%s_throughput: %.1f MB/s\n", name, r.bytes / r.seconds / 1e6);
  std::printf("%s_message_size: %.0f bytes\n", name,
              r.received ? double(r.bytes) / (r.received + r.duplicates) : 0.0);
  std::printf("%s_publisher_cpu: %.0f %%\n", name, 100.0 * r.cpu / r.seconds);
  std::printf(
      "%s_dropped: %llu samples\n", name,
      static_cast<unsigned long long>(r.status.dropped + r.status.lost + r.status.overflowed));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (!fbg::test::MosquittoInstalled()) {
    std::fprintf(stderr, "mosquitto is not installed\n");
    return 1;
  }
  const uint64_t jsonSamples = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000;
  const uint64_t influxSamples = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10000;
  std::printf("sensors: %d sensors\n", fbg::kSensorSlotCount);
  Print("json", Run(fbg::PayloadFormat::Json, jsonSamples, 0, 0, "json"), jsonSamples);
  Print("influx", Run(fbg::PayloadFormat::Influx, influxSamples, 0, 0, "influx"), influxSamples);
  // 12 s of samples at 1,000 a second; the broker is away from 3 s to 8 s.
  constexpr double kOutageRate = 1000;
  constexpr uint64_t kOutageSamples = 12000;
  const RunResult r = Run(fbg::PayloadFormat::Json, kOutageSamples, kOutageRate, 3000, "outage");
  Print("json_broker_stopped_5s", r, kOutageSamples);
  std::printf("json_broker_stopped_5s_reconnects: %llu connections\n",
              static_cast<unsigned long long>(r.status.reconnects));
  return r.received == kOutageSamples ? 0 : 1;
}
