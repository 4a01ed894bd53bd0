// bench_link_udp: the highest rate at which the station's UDP link decodes
// every frame the simulator sends, for a large and a small v1.1 frame, and
// where the receive worker's time goes (socket, one datagram per call and in
// batches as the worker reads, copy, decoder).
//
// The highest lossless rate comes from a ladder that doubles the rate until a
// run loses and then halves the step (bench/lossless_ladder.h), so the figure
// is the link's, not the top of a fixed list.
//
// Usage: bench_link_udp [--quick] [--only SHAPE]
//   --quick       only the goal rate of each shape
//   --only SHAPE  only v11_32x30 or v11_4x8
// Every figure is printed on its own line as "name: value unit".

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/lossless_ladder.h"
#include "core/frame_reassembly.h"
#include "core/tables.h"
#include "link/link_controller.h"
#include "link/udp_link.h"
#include "tests/link/sim_process.h"
#include "tests/support/free_udp_port.h"

namespace {

using Clock = std::chrono::steady_clock;
using fbg::LinkController;
using fbg::Tables;

constexpr const char* kSim = FBG_SIM_PATH;
constexpr double kRunSeconds = 1.0;  // length of one run at a given rate
constexpr uint64_t kMinFramesPerRun = 5000;
constexpr auto kSettleTime = std::chrono::milliseconds(300);  // no new frame for this long: done
constexpr auto kSettleLimit = std::chrono::seconds(15);
constexpr int kMicroRepeats = 200000;  // frames for the in-process decoder figure

struct FrameShape {
  const char* name;
  int channels;
  int sensors;
  double goalRate;    // --quick: only this rate; otherwise the ladder's first rung
  double resolution;  // the ladder stops when lossless and lossy rates are this close
};

// v1.1 wavelength frame without serial number, peak words kept below 0xFF00.
std::vector<uint8_t> V11Frame(int channels, int sensors, uint16_t seed) {
  std::vector<uint8_t> b{0xFF, 0xFF, 0x00, 0x00, static_cast<uint8_t>(channels)};
  for (int c = 0; c < channels; ++c) b.push_back(static_cast<uint8_t>(sensors));
  for (int c = 0; c < channels; ++c) {
    for (int s = 0; s < sensors; ++s) {
      const uint16_t w = static_cast<uint16_t>(1000 + 1500 * s + seed % 7);
      b.push_back(static_cast<uint8_t>(w & 0xFF));
      b.push_back(static_cast<uint8_t>(w >> 8));
    }
  }
  return b;
}

using fbg::test::FreeUdpPort;

// CPU time (s) of the receive worker thread so far, found by its name.
double WorkerCpuSeconds() {
  DIR* d = ::opendir("/proc/self/task");
  if (d == nullptr) return 0.0;
  double seconds = 0.0;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = std::string("/proc/self/task/") + e->d_name;
    std::ifstream comm(task + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name != "fbg-receive") continue;
    std::ifstream stat(task + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    seconds = static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  ::closedir(d);
  return seconds;
}

struct SimResult {
  bool ok = false;
  uint64_t framesSent = 0;
  double achievedRate = 0.0;
};

// Runs the simulator to completion and reads its report lines.
SimResult RunSim(const std::vector<std::string>& args) {
  char outPath[] = "/tmp/bench_link_udp_XXXXXX";
  const int outFd = ::mkstemp(outPath);
  if (outFd < 0) return {};
  ::close(outFd);
  SimResult r;
  {
    fbg::test::SimProcess sim(kSim, args, outPath);
    // Every run is bounded by its own --frames; the limit only guards a hang.
    r.ok = sim.started() && sim.Wait(std::chrono::minutes(10)) && sim.exitCode() == 0;
  }
  std::ifstream out(outPath);
  std::string line;
  while (std::getline(out, line)) {
    if (line.rfind("frames sent: ", 0) == 0) r.framesSent = std::stoull(line.substr(13));
    if (line.rfind("rate: ", 0) == 0) r.achievedRate = std::stod(line.substr(6));
  }
  ::unlink(outPath);
  return r;
}

struct RunResult {
  bool ran = false;
  uint64_t sent = 0;
  uint64_t decoded = 0;
  double achievedRate = 0.0;
  double workerCpuShare = 0.0;    // worker CPU time / wall time of the run
  double workerNsPerFrame = 0.0;  // worker CPU time (socket + copy + decode) per frame
  // The last frame is decoded too, as it ends where its header says.
  bool lossless() const { return ran && sent > 0 && decoded == sent; }
};

// One run: a fresh link (empty reassembly buffer), the simulator at rate,
// then wait until the worker has decoded everything that arrived.
RunResult RunAtRate(Tables& tables, LinkController& link, const FrameShape& shape, double rate) {
  RunResult result;
  const int port = FreeUdpPort();
  fbg::LinkRequest request;
  request.linkKind = fbg::kLinkUdp;
  request.udpPortText = std::to_string(port);
  request.ipText = "127.0.0.1";
  request.protocolIndex = fbg::kProtocolV11;
  if (link.Open(request).outcome != fbg::ToggleOutcome::Started) return result;
  const auto openLimit = Clock::now() + std::chrono::seconds(5);
  while (link.Phase() != fbg::LinkPhase::Open && Clock::now() < openLimit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (link.Phase() != fbg::LinkPhase::Open) {
    link.Close();
    return result;
  }
  const uint64_t frames =
      std::max<uint64_t>(kMinFramesPerRun, static_cast<uint64_t>(rate * kRunSeconds));
  const uint64_t decodedBefore = tables.counters.FramesDecoded.load();
  const double cpuBefore = WorkerCpuSeconds();
  const auto start = Clock::now();
  const SimResult sim =
      RunSim({"--udp", "127.0.0.1:" + std::to_string(port), "--protocol", "v1.1", "--channels",
              std::to_string(shape.channels), "--sensors", std::to_string(shape.sensors), "--rate",
              std::to_string(rate), "--frames", std::to_string(frames)});
  // Done when no frame has been decoded for kSettleTime.
  uint64_t last = tables.counters.FramesDecoded.load();
  auto lastChange = Clock::now();
  const auto settleLimit = Clock::now() + kSettleLimit;
  while (Clock::now() - lastChange < kSettleTime && Clock::now() < settleLimit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const uint64_t now = tables.counters.FramesDecoded.load();
    if (now != last) {
      last = now;
      lastChange = Clock::now();
    }
  }
  const double wall = std::chrono::duration<double>(lastChange - start).count();
  const double cpu = WorkerCpuSeconds() - cpuBefore;
  link.Close();
  result.ran = sim.ok;
  result.sent = sim.framesSent;
  result.decoded = last - decodedBefore;
  result.achievedRate = sim.achievedRate;
  result.workerCpuShare = wall > 0 ? cpu / wall : 0.0;
  result.workerNsPerFrame =
      result.decoded > 0 ? cpu * 1e9 / static_cast<double>(result.decoded) : 0.0;
  return result;
}

void MeasureRates(const FrameShape& shape, bool quick) {
  auto tables = std::make_unique<Tables>();
  tables->modes.ProtocolVersion = fbg::kProtocolV11;
  fbg::NullMessageSink sink;
  LinkController link(*tables, sink);
  std::vector<std::pair<double, RunResult>> lossless;  // the runs that held, by rate asked
  const auto run = [&](double rate) {
    const RunResult r = RunAtRate(*tables, link, shape, rate);
    const std::string tag =
        std::string(shape.name) + "_rate_" + std::to_string(static_cast<long>(rate));
    std::printf("%s_sent: %llu frames\n", tag.c_str(), static_cast<unsigned long long>(r.sent));
    std::printf("%s_decoded: %llu frames\n", tag.c_str(),
                static_cast<unsigned long long>(r.decoded));
    std::printf("%s_lost: %lld frames\n", tag.c_str(),
                static_cast<long long>(r.sent) - static_cast<long long>(r.decoded));
    std::printf("%s_achieved: %.0f frames/s\n", tag.c_str(), r.achievedRate);
    std::printf("%s_worker_cpu: %.0f %%\n", tag.c_str(), 100.0 * r.workerCpuShare);
    std::printf("%s_worker_time: %.0f ns/frame\n", tag.c_str(), r.workerNsPerFrame);
    std::fflush(stdout);
    if (r.lossless()) lossless.emplace_back(rate, r);
    return fbg::bench::LadderRun{r.lossless(), r.achievedRate};
  };
  if (quick) {
    run(shape.goalRate);
    return;
  }
  const fbg::bench::LadderResult top =
      fbg::bench::HighestLosslessRate(shape.goalRate, shape.resolution, run);
  RunResult best;
  for (const auto& [rate, r] : lossless) {
    if (rate == top.rate) best = r;
  }
  std::printf("%s_lossless_rate: %.0f frames/s%s\n", shape.name, top.rate,
              top.senderBound ? " (the simulator could send no faster)" : "");
  if (top.lossyRate > 0)
    std::printf("%s_first_lossy_rate: %.0f frames/s\n", shape.name, top.lossyRate);
  std::printf("%s_lossless_peaks: %.0f peaks/s\n", shape.name,
              top.rate * shape.channels * shape.sensors);
  std::printf("%s_worker_cpu_at_lossless_rate: %.0f %%\n", shape.name, 100.0 * best.workerCpuShare);
  std::printf("%s_worker_time_at_lossless_rate: %.0f ns/frame\n", shape.name,
              best.workerNsPerFrame);
  std::fflush(stdout);
}

// Where a frame's time goes inside the worker, measured in isolation.
void MeasureBreakdown(const FrameShape& shape) {
  const std::vector<uint8_t> frame = V11Frame(shape.channels, shape.sensors, 3);

  // Decoder: reassembly (copy + marker search) and decoding, one frame per read.
  auto tables = std::make_unique<Tables>();
  tables->modes.ProtocolVersion = fbg::kProtocolV11;
  fbg::NullMessageSink sink;
  const fbg::DecodeContext ctx{*tables, sink, nullptr};
  auto rb = std::make_unique<fbg::ReceiveBuffer>();
  fbg::ResetReceiveBuffer(*rb);
  auto t0 = Clock::now();
  for (int i = 0; i < kMicroRepeats; ++i) fbg::AppendAndCut(*rb, frame.data(), frame.size(), ctx);
  const double decodeNs =
      std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kMicroRepeats;

  // Copy alone: the bytes of one frame into the reassembly buffer.
  std::vector<uint8_t> area(fbg::kReceiveBufferSize);
  t0 = Clock::now();
  for (int i = 0; i < kMicroRepeats; ++i) {
    std::memcpy(area.data() + (i % 4), frame.data(), frame.size());
    asm volatile("" : : "r"(area.data()) : "memory");
  }
  const double copyNs =
      std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / kMicroRepeats;

  // Socket: taking queued datagrams of this size out of the kernel.
  fbg::UdpLink udp;
  double receiveNs = 0.0;
  double batchedNs = 0.0;
  if (udp.OpenUdp(0, sink)) {
    const int tx = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(udp.BoundPort()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto rx = std::make_unique<uint8_t[]>(fbg::kUdpDatagramCapacity);
    auto batch = std::make_unique<fbg::UdpBatch>();
    long received = 0;
    long receivedBatched = 0;
    double seconds = 0.0;
    double secondsBatched = 0.0;
    const auto queue = [&] {
      int queued = 0;
      for (int i = 0; i < 1000; ++i) {
        if (::sendto(tx, frame.data(), frame.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to),
                     sizeof to) > 0)
          ++queued;
      }
      return queued;
    };
    for (int round = 0; round < 20; ++round) {
      // One datagram per call, as the worker read before it batched.
      int queued = queue();
      t0 = Clock::now();
      for (int i = 0; i < queued; ++i) {
        if (udp.ReceiveUdp(rx.get(), 0).status != fbg::UdpReceiveStatus::Datagram) break;
        ++received;
      }
      seconds += std::chrono::duration<double>(Clock::now() - t0).count();
      // Batches, as the worker reads now.
      queued = queue();
      t0 = Clock::now();
      for (int taken = 0; taken < queued;) {
        udp.ReceiveUdpBatch(*batch, 0);
        if (batch->Result(0).status != fbg::UdpReceiveStatus::Datagram) break;
        taken += batch->Count();
        receivedBatched += batch->Count();
      }
      secondsBatched += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    ::close(tx);
    receiveNs = received > 0 ? seconds * 1e9 / static_cast<double>(received) : 0.0;
    batchedNs =
        receivedBatched > 0 ? secondsBatched * 1e9 / static_cast<double>(receivedBatched) : 0.0;
    std::printf("socket_receive_buffer: %d bytes\n", udp.ReceiveBufferBytes());
  }
  std::printf("%s_frame_size: %zu bytes\n", shape.name, frame.size());
  std::printf("%s_socket_receive: %.0f ns/frame\n", shape.name, receiveNs);
  std::printf("%s_socket_receive_batched: %.0f ns/frame\n", shape.name, batchedNs);
  std::printf("%s_copy: %.0f ns/frame\n", shape.name, copyNs);
  std::printf("%s_reassembly_and_decode: %.0f ns/frame\n", shape.name, decodeNs);
  std::printf("%s_worker_bound: %.0f frames/s\n", shape.name, 1e9 / (batchedNs + decodeNs));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
  }
  const FrameShape shapes[] = {
      {"v11_32x30", 32, 30, 15000, 2500},
      {"v11_4x8", 4, 8, 100000, 10000},
  };
  ::signal(SIGPIPE, SIG_IGN);
  for (const FrameShape& shape : shapes) {
    if (only.empty() || only == shape.name) MeasureBreakdown(shape);
  }
  for (const FrameShape& shape : shapes) {
    if (only.empty() || only == shape.name) MeasureRates(shape, quick);
  }
  return 0;
}
