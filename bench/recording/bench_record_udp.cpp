// fbg-record taking every frame of fbg-sim over UDP on 127.0.0.1 (32 x 30,
// protocol v1.1) at rising frame rates, sampling once a second to /dev/null:
// what its receive path (socket, reassembly, decoding, assignment, history)
// keeps up with. The recorder runs on one core and the simulator on another
// when the machine has two; each rate runs a few seconds.
//
// Usage: bench_record_udp [--seconds S] [--record PATH] [--prefix NAME]
//   --record PATH  another fbg-record (an older build's) to measure instead
//   --prefix NAME  put before every figure's name (e.g. baseline_)
// Figures: frames sent and decoded, frames lost, the recorder's CPU share of
// one core while the frames came and its CPU time per frame, and the highest
// rate without a loss.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/recording/program_runs.h"
#include "tests/support/free_udp_port.h"

namespace {

using fbg::bench::Figures;
using fbg::bench::Spawn;

constexpr int kRates[] = {20000, 40000, 60000, 80000, 100000, 120000, 150000};
constexpr double kDefaultSeconds = 3.0;
constexpr auto kBindWait = std::chrono::milliseconds(500);
constexpr auto kDrainWait = std::chrono::milliseconds(500);

double Get(const std::map<std::string, double>& m, const char* name) {
  const auto it = m.find(name);
  return it == m.end() ? 0.0 : it->second;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = kDefaultSeconds;
  std::string record = FBG_RECORD_PATH;
  std::string prefix;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
      seconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--record") == 0 && hasValue) {
      record = argv[++i];
    } else if (std::strcmp(argv[i], "--prefix") == 0 && hasValue) {
      prefix = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: bench_record_udp [--seconds S] [--record PATH] [--prefix NAME]\n");
      return 2;
    }
  }
  if (!(seconds > 0.0)) {
    std::fprintf(stderr, "bench_record_udp: --seconds must be above 0\n");
    return 2;
  }
  const bool twoCores = sysconf(_SC_NPROCESSORS_ONLN) >= 2;
  const auto temp =
      std::filesystem::temp_directory_path() / ("bench_record_udp_" + std::to_string(getpid()));
  std::filesystem::create_directories(temp);
  const std::string recOut = (temp / "rec.txt").string();
  const std::string simOut = (temp / "sim.txt").string();

  int highestLossless = 0;
  for (int rate : kRates) {
    const int port = fbg::test::FreeUdpPort();
    const long frames = static_cast<long>(rate * seconds);
    const pid_t rec = Spawn(
        {record, "--udp", std::to_string(port), "--out", "/dev/null", "--config", "/dev/null"},
        recOut, twoCores ? 0 : -1);
    std::this_thread::sleep_for(kBindWait);
    const pid_t sim = Spawn({FBG_SIM_PATH, "--udp", "127.0.0.1:" + std::to_string(port),
                             "--protocol", "v1.1", "--channels", "32", "--sensors", "30", "--rate",
                             std::to_string(rate), "--frames", std::to_string(frames)},
                            simOut, twoCores ? 1 : -1);
    int status = 0;
    waitpid(sim, &status, 0);
    std::this_thread::sleep_for(kDrainWait);
    kill(rec, SIGTERM);
    rusage usage{};
    wait4(rec, &status, 0, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    const auto simFigures = Figures(simOut);
    const auto recFigures = Figures(recOut);
    const double sent = Get(simFigures, "frames sent");
    const double decoded = Get(recFigures, "frames decoded");
    const double achieved = Get(simFigures, "rate");
    const double sendSeconds = Get(simFigures, "duration");
    const std::string name = prefix + "record_udp_32x30_" + std::to_string(rate) + "hz";
    std::printf("%s_frames_sent: %.0f frames\n", name.c_str(), sent);
    std::printf("%s_achieved: %.0f frames/s\n", name.c_str(), achieved);
    std::printf("%s_frames_decoded: %.0f frames\n", name.c_str(), decoded);
    // The stream's last frame is decoded too: it ends where its header says.
    std::printf("%s_frames_lost: %.0f frames\n", name.c_str(), sent - decoded);
    // The whole process's CPU time (start-up and idle waits included)
    // against the time the frames took to send.
    std::printf("%s_recorder_cpu: %.0f %% of one core\n", name.c_str(),
                sendSeconds > 0 ? 100.0 * cpu / sendSeconds : 0.0);
    // What a frame costs the recorder, whatever else ran on its core.
    std::printf("%s_recorder_time: %.1f us/frame\n", name.c_str(),
                decoded > 0 ? cpu * 1e6 / decoded : 0.0);
    std::fflush(stdout);
    const bool lossless = sent > 0 && decoded >= sent;
    // A simulator that could not keep its rate says nothing about the recorder.
    if (!lossless || achieved < 0.95 * rate) break;
    highestLossless = rate;
  }
  std::printf("%srecord_udp_32x30_highest_lossless_rate: %d frames/s\n", prefix.c_str(),
              highestLossless);
  std::filesystem::remove_all(temp);
  return 0;
}
