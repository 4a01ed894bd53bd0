// From a reading past a limit to its line in the alarm log and its message
// at the broker: fbg-record with --alarm-log and --mqtt (a real mosquitto
// started here on a free loopback port), fed by fbg-sim over UDP at 1,000
// frames/s of 32 x 30 (protocol v1.1). Sensor 2 of channel 1 has a HI limit
// 1,000 pm above its wavelength and no delay; the simulator moves it 2,000 pm
// up and back every 200 frames, so each excursion raises and clears HI.
// The latency of an event is from the receive time of the frame that caused
// it (the event's own time, which the MQTT message carries to the
// microsecond) to the later of its row appearing in the log and its message
// arriving at a subscriber, both watched every 0.2 ms.
// Usage: bench_alarm_latency [excursions]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/recording/program_runs.h"
#include "tests/support/free_udp_port.h"
#include "tests/support/mosquitto_broker.h"

namespace {

using fbg::bench::Spawn;
using namespace std::chrono_literals;

constexpr int kDefaultExcursions = 20;
constexpr int kFramesApart = 200;  // between a jump up and the jump back
constexpr int kFirstJumpFrame = 1000;
constexpr double kSensorPitchPm = 1500.0;
constexpr double kFirstSensorPm = 1515000.0;

int64_t WallNs() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// "2026-12-13T03:04:05.123456Z" inside a JSON message -> ns since 1970.
int64_t MessageTimeNs(const std::string& json) {
  const size_t at = json.find("\"time\":\"");
  if (at == std::string::npos) return 0;
  std::tm tm{};
  int micros = 0;
  if (std::sscanf(json.c_str() + at + 8, "%4d-%2d-%2dT%2d:%2d:%2d.%6dZ", &tm.tm_year, &tm.tm_mon,
                  &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &micros) != 7) {
    return 0;
  }
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<int64_t>(timegm(&tm)) * 1'000'000'000 + int64_t{micros} * 1000;
}

size_t CountLines(const std::string& path) {
  std::ifstream f(path);
  size_t n = 0;
  for (std::string line; std::getline(f, line);) ++n;
  return n;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int excursions = argc > 1 ? std::atoi(argv[1]) : kDefaultExcursions;
  if (!fbg::test::MosquittoInstalled()) {
    std::fprintf(stderr, "bench_alarm_latency: mosquitto is not installed\n");
    return 1;
  }
  const auto temp =
      std::filesystem::temp_directory_path() / ("bench_alarm_latency_" + std::to_string(getpid()));
  std::filesystem::create_directories(temp);
  const std::string config = (temp / "config.ini").string();
  std::ofstream(config) << "[ALARMHI]\nCH1_S2=" << kFirstSensorPm + kSensorPitchPm + 1000.0
                        << "\n[ALARMQTY]\nCH1_S2=1\n";
  const std::string log = (temp / "alarms.csv").string();

  fbg::test::MosquittoBroker broker;
  if (!broker.Start()) {
    std::fprintf(stderr, "bench_alarm_latency: the broker did not start\n");
    return 1;
  }
  fbg::test::MqttSubscriber sub;
  if (!sub.Connect(broker.port(), "bench/alarms")) {
    std::fprintf(stderr, "bench_alarm_latency: the subscriber did not connect\n");
    return 1;
  }
  const int port = fbg::test::FreeUdpPort();
  const pid_t rec =
      Spawn({FBG_RECORD_PATH, "--udp", std::to_string(port), "--match", "order", "--config", config,
             "--alarm-log", log, "--mqtt", "mqtt://127.0.0.1:" + std::to_string(broker.port()),
             "--mqtt-topic", "bench", "--quiet"},
            (temp / "rec.txt").string());
  std::this_thread::sleep_for(1s);  // the link open and the broker connected

  std::string wavelengths;
  for (int s = 0; s < 30; ++s) {
    if (s > 0) wavelengths += ",";
    wavelengths += std::to_string(static_cast<long>(kFirstSensorPm + kSensorPitchPm * s));
  }
  std::vector<std::string> simArgs = {FBG_SIM_PATH,
                                      "--udp",
                                      "127.0.0.1:" + std::to_string(port),
                                      "--protocol",
                                      "v1.1",
                                      "--channels",
                                      "32",
                                      "--sensors",
                                      "30",
                                      "--wavelengths",
                                      wavelengths,
                                      "--drift-pm",
                                      "0",
                                      "--rate",
                                      "1000"};
  for (int i = 0; i < excursions; ++i) {
    const int up = kFirstJumpFrame + 2 * kFramesApart * i;
    simArgs.push_back("--jump");
    simArgs.push_back("1:2:" + std::to_string(up) + ":2000");
    simArgs.push_back("--jump");
    simArgs.push_back("1:2:" + std::to_string(up + kFramesApart) + ":-2000");
  }
  const int frames = kFirstJumpFrame + 2 * kFramesApart * excursions + 500;
  simArgs.push_back("--frames");
  simArgs.push_back(std::to_string(frames));
  const pid_t sim = Spawn(simArgs, (temp / "sim.txt").string());

  // Arrival times, by event number (0-based, in order).
  const size_t events = static_cast<size_t>(2 * excursions);
  std::vector<int64_t> atBroker;
  std::vector<int64_t> inLog;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(frames + 10'000);
  while ((atBroker.size() < events || inLog.size() < events) &&
         std::chrono::steady_clock::now() < deadline) {
    const int64_t now = WallNs();
    const size_t messages = sub.Count();
    while (atBroker.size() < messages) atBroker.push_back(now);
    const size_t rows = CountLines(log);
    while (rows > 0 && inLog.size() < rows - 1) inLog.push_back(now);  // header first
    std::this_thread::sleep_for(200us);
  }
  int status = 0;
  waitpid(sim, &status, 0);
  kill(rec, SIGTERM);
  waitpid(rec, &status, 0);

  const std::vector<fbg::test::MqttSubscriber::Message> got = sub.Messages();
  if (got.size() < events || inLog.size() < events) {
    std::fprintf(stderr, "bench_alarm_latency: %zu messages and %zu log rows of %zu events\n",
                 got.size(), inLog.size(), events);
    return 1;
  }
  std::vector<double> both;
  std::vector<double> logOnly;
  std::vector<double> brokerOnly;
  for (size_t i = 0; i < events; ++i) {
    const int64_t happened = MessageTimeNs(got[i].payload);
    const auto ms = [&](int64_t t) { return static_cast<double>(t - happened) / 1e6; };
    logOnly.push_back(ms(inLog[i]));
    brokerOnly.push_back(ms(atBroker[i]));
    both.push_back(ms(std::max(inLog[i], atBroker[i])));
  }
  std::printf("alarm_events: %zu events\n", events);
  std::printf("alarm_latency_ms_median: %.2f ms\n", Median(both));
  std::printf("alarm_latency_ms_max: %.2f ms\n", *std::max_element(both.begin(), both.end()));
  std::printf("alarm_log_latency_ms_median: %.2f ms\n", Median(logOnly));
  std::printf("alarm_mqtt_latency_ms_median: %.2f ms\n", Median(brokerOnly));
  std::filesystem::remove_all(temp);
  return 0;
}
