// How fast fbg-sim makes frames, without and with sending them: frames per
// second of wall time and per second of CPU time (the machine may be shared,
// CPU time tells what one core does). Prints 'name: value unit' lines.
//
//   bench_sim [seconds per case, default 1]

#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/fbg_sim/frame_source.h"
#include "tools/fbg_sim/sim_options.h"
#include "tools/fbg_sim/udp_output.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace fbg::sim;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

SimOptions Options(std::vector<std::string> args) {
  args.insert(args.begin(), "fbg-sim");
  args.push_back("--out");
  args.push_back("unused");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  SimOptions o;
  const fbg::Result<ParseStatus> parsed =
      ParseOptions(static_cast<int>(argv.size()), argv.data(), o);
  if (!parsed || *parsed != ParseStatus::kRun) {
    std::fprintf(stderr, "bad options: %s\n", parsed ? "help or version" : parsed.Reason().c_str());
    std::exit(1);
  }
  return o;
}

// Generates (and, with out, sends) frames for `seconds`; prints the rates.
void Case(const char* name, const SimOptions& o, double seconds, Output* out) {
  GeneratorSource gen(o);
  uint64_t frames = 0;
  size_t bytes = 0;
  const double cpu0 = CpuSeconds();
  const auto t0 = Clock::now();
  const auto end =
      t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (true) {
    for (int i = 0; i < 64; ++i) {
      const auto f = gen.Next(o.mode);
      bytes += f.size();
      if (out != nullptr) out->Write(f);
    }
    frames += 64;
    if (out != nullptr) out->Flush(false);
    if (Clock::now() >= end) break;
  }
  if (out != nullptr) out->Flush(true);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  const double cpu = CpuSeconds() - cpu0;
  std::printf("%s frame size: %zu bytes\n", name, bytes / frames);
  std::printf("%s rate: %.0f frames/s\n", name, static_cast<double>(frames) / wall);
  std::printf("%s rate per cpu second: %.0f frames/s\n", name,
              cpu > 0 ? static_cast<double>(frames) / cpu : 0.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
  const SimOptions v11 = Options({"--protocol", "v1.1", "--channels", "32", "--sensors", "30"});
  const SimOptions v20 = Options({"--protocol", "v2.0", "--channels", "32", "--sensors", "30"});
  const SimOptions spectrum =
      Options({"--protocol", "v1.1", "--channels", "32", "--sensors", "30", "--mode", "spectrum"});
  Case("generate v1.1 32x30", v11, seconds, nullptr);
  Case("generate v2.0 32x30", v20, seconds, nullptr);
  Case("generate spectrum 2048", spectrum, seconds, nullptr);

  // Sending to a bound loopback port that nobody reads: the kernel's full
  // path for every datagram, without a reader competing for the CPU.
  const int sink = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(sink, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(sink, reinterpret_cast<sockaddr*>(&a), &len);
  std::string error;
  const auto target = ResolveUdpTarget("127.0.0.1", ntohs(a.sin_port), error);
  if (!target) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  {
    UdpOutput udp(*target, 1, 0);
    Case("udp v1.1 32x30", v11, seconds, &udp);
  }
  {
    UdpOutput udp(*target, 6, 0);
    Case("udp v1.1 32x30 pack 6", v11, seconds, &udp);
  }
  close(sink);
  return 0;
}
