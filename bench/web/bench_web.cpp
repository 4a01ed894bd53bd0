// fbg-web under the load of a large site: a real mosquitto on loopback, 10
// stations of 960 sensors each publishing json readings 10 times a second
// (published from here with libmosquitto, as fbg-record writes them), and 20
// WebSocket clients: half of them watch a station's detail and one sensor's
// trend, half only the list; and one more client that asks for a station's
// detail and then never reads (its memory must not grow in the server).
// Prints, each on its own line:
//   web_cpu_percent: X %        fbg-web's CPU over the measured time (one core = 100)
//   web_rss_mb_start: X MB      its resident memory after the warm-up
//   web_rss_mb_end: X MB        and at the end
//   web_latency_ms: X ms        median from a reading's publication to its
//                               trend point on a client's WebSocket
//   web_ws_messages_per_s: X /s messages received by all clients
// Usage: bench_web [SECONDS] (default 60).

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/free_udp_port.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/web/web_clients.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kStations = 10;
constexpr int kChannels = 32;
constexpr int kSensorsPerChannel = 30;
constexpr int kSamplesPerSecond = 10;
constexpr int kClients = 20;
constexpr auto kWarmUp = 5s;

int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string IsoTime(int64_t ms) {
  const time_t sec = static_cast<time_t>(ms / 1000);
  tm utc{};
  gmtime_r(&sec, &utc);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d000Z", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms % 1000));
  return text;
}

// The readings message of fbg-record's json format for every sensor.
std::string Readings(int64_t ms, uint64_t seq, int station) {
  std::string p = "{\"time\":\"" + IsoTime(ms) + "\",\"seq\":" + std::to_string(seq) + ",\"ch\":{";
  char number[32];
  for (int c = 0; c < kChannels; ++c) {
    if (c > 0) p += ',';
    p += "\"" + std::to_string(c + 1) + "\":{\"wl\":[";
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      if (s > 0) p += ',';
      std::snprintf(number, sizeof number, "%.4f",
                    1520000.0 + s * 1000 + station + static_cast<double>(seq % 100) * 0.5);
      p += number;
    }
    p += "],\"value\":[";
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      if (s > 0) p += ',';
      std::snprintf(number, sizeof number, "%f", static_cast<double>(seq % 1000) * 0.01);
      p += number;
    }
    p += "]}";
  }
  p += "}}";
  return p;
}

std::string Description() {
  std::string p = "{\"format\":\"json\",\"channels\":[";
  for (int c = 0; c < kChannels; ++c) {
    if (c > 0) p += ',';
    p += "{\"ch\":" + std::to_string(c + 1) + ",\"sensors\":" + std::to_string(kSensorsPerChannel) +
         "}";
  }
  return p + "]}";
}

// utime + stime in clock ticks, and the resident set in kB, of a process.
long long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return utime + stime;
}

double RssMb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0.0;
}

// A WebSocket client that asks for a station's detail and reads nothing
// more: the socket is returned, to be closed at the end.
int StalledClient(int port, const std::string& station) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  // A small receive buffer: the server's writes to it stall soon.
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return fd;
  const std::string upgrade =
      "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  ::send(fd, upgrade.data(), upgrade.size(), MSG_NOSIGNAL);
  std::string answer;
  char c = 0;
  while (answer.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) answer += c;
  const std::string request = "{\"watch\":\"" + station + "\"}";
  std::string frame = {static_cast<char>(0x81), static_cast<char>(0x80 | request.size())};
  const char mask[4] = {1, 2, 3, 4};
  frame.append(mask, 4);
  for (size_t i = 0; i < request.size(); ++i) frame += static_cast<char>(request[i] ^ mask[i % 4]);
  ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  if (!fbg::test::MosquittoInstalled()) {
    std::fprintf(stderr, "bench_web: mosquitto is not installed\n");
    return 1;
  }
  fbg::test::MosquittoBroker broker;
  if (!broker.Start()) {
    std::fprintf(stderr, "bench_web: the broker did not start\n");
    return 1;
  }
  const int port = fbg::test::FreeTcpPort();
  const std::string url = broker.Url(), listen = "127.0.0.1:" + std::to_string(port);
  const char* webArgs[] = {FBG_WEB_PATH, "--mqtt",       url.c_str(),
                           "--listen",   listen.c_str(), nullptr};
  pid_t web = 0;
  if (posix_spawn(&web, FBG_WEB_PATH, nullptr, nullptr, const_cast<char**>(webArgs), environ) !=
      0) {
    std::fprintf(stderr, "bench_web: cannot start %s\n", FBG_WEB_PATH);
    return 1;
  }
  for (auto until = Clock::now() + 10s; Clock::now() < until && !fbg::test::TcpPortAccepts(port);) {
    std::this_thread::sleep_for(20ms);
  }

  // The stations.
  std::atomic<bool> running{true};
  std::vector<std::thread> publishers;
  mosquitto_lib_init();
  for (int st = 0; st < kStations; ++st) {
    publishers.emplace_back([&, st] {
      struct mosquitto* m = mosquitto_new(nullptr, true, nullptr);
      if (mosquitto_connect(m, "127.0.0.1", broker.port(), 30) != MOSQ_ERR_SUCCESS) return;
      mosquitto_loop_start(m);
      const std::string prefix = "fbg/bench-" + std::to_string(st);
      const std::string description = Description();
      mosquitto_publish(m, nullptr, (prefix + "/status").c_str(), 6, "online", 1, true);
      mosquitto_publish(m, nullptr, (prefix + "/sensors").c_str(),
                        static_cast<int>(description.size()), description.data(), 1, true);
      const std::string topic = prefix + "/readings";
      auto next = Clock::now() + std::chrono::milliseconds(st * 10);
      for (uint64_t seq = 0; running.load(); ++seq) {
        std::this_thread::sleep_until(next);
        next += std::chrono::milliseconds(1000 / kSamplesPerSecond);
        const std::string payload = Readings(WallMs(), seq, st);
        mosquitto_publish(m, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 0, false);
      }
      mosquitto_disconnect(m);
      mosquitto_loop_stop(m, false);
      mosquitto_destroy(m);
    });
  }

  // The clients; the first one's trend points give the latency.
  std::mutex latencyMutex;
  std::vector<int64_t> latencies;
  std::atomic<bool> measuring{false};
  std::atomic<uint64_t> received{0};
  std::vector<std::unique_ptr<fbg::test::WebSocketClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    auto c = std::make_unique<fbg::test::WebSocketClient>();
    c->KeepMessages(false);
    const bool first = i == 0;
    c->OnEach([&, first](const std::string& text) {
      received.fetch_add(1, std::memory_order_relaxed);
      if (!first || !measuring.load() || text.rfind("{\"type\":\"trend\"", 0) != 0) return;
      const int64_t now = WallMs();
      std::lock_guard lock(latencyMutex);
      for (size_t at = text.find("[[") + 1; at != std::string::npos && at > 0;
           at = text.find(",[", at + 1)) {
        const size_t open = text[at] == '[' ? at : at + 1;
        latencies.push_back(now - std::atoll(text.c_str() + open + 1));
      }
    });
    if (!c->Connect(port)) {
      std::fprintf(stderr, "bench_web: WebSocket client %d did not connect\n", i);
      running = false;
      break;
    }
    if (i % 2 == 0) {
      c->Send("{\"watch\":\"bench-" + std::to_string(i / 2) + "\",\"trend\":[[1,1]]}");
    }
    clients.push_back(std::move(c));
  }

  const int stalled = StalledClient(port, "bench-0");

  std::this_thread::sleep_for(kWarmUp);
  const long long ticksStart = CpuTicks(web);
  const double rssStart = RssMb(web);
  const uint64_t receivedStart = received.load();
  measuring = true;
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const long long ticksEnd = CpuTicks(web);
  const double rssEnd = RssMb(web);
  const uint64_t receivedEnd = received.load();
  measuring = false;

  clients.clear();
  ::close(stalled);
  running = false;
  for (std::thread& t : publishers) t.join();
  ::kill(web, SIGTERM);
  int status = 0;
  ::waitpid(web, &status, 0);

  std::vector<int64_t> sorted;
  {
    std::lock_guard lock(latencyMutex);
    sorted = latencies;
  }
  std::sort(sorted.begin(), sorted.end());
  const double cpu = static_cast<double>(ticksEnd - ticksStart) /
                     static_cast<double>(sysconf(_SC_CLK_TCK)) / elapsed * 100.0;
  std::printf("web_cpu_percent: %.1f %%\n", cpu);
  std::printf("web_rss_mb_start: %.1f MB\n", rssStart);
  std::printf("web_rss_mb_end: %.1f MB\n", rssEnd);
  if (sorted.empty()) {
    std::printf("web_latency_ms: none (no trend point arrived)\n");
  } else {
    std::printf("web_latency_ms: %lld ms\n", static_cast<long long>(sorted[sorted.size() / 2]));
  }
  std::printf("web_ws_messages_per_s: %.0f /s\n",
              static_cast<double>(receivedEnd - receivedStart) / elapsed);
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) std::fprintf(stderr, "bench_web: fbg-web did not end cleanly\n");
  return ok && !sorted.empty() ? 0 : 1;
}
