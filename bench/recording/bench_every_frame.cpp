// fbg-record --every-frame fed by fbg-sim over UDP on 127.0.0.1, 32 channels
// x 30 sensors (protocol v1.1), at rising frame rates for a few seconds each:
// frames sent, rows written, frames not recorded, and the recorder's CPU time
// (user + system, all its threads). Rows go to /dev/null by default, so the
// figures are the recorder's own (receive, decode, copy, format, write)
// rather than the disk's; give a folder to write real files there.
// Usage: bench_every_frame [seconds per rate] [folder]

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/recording/program_runs.h"
#include "tests/support/free_udp_port.h"

namespace {

using fbg::bench::Figures;
using fbg::bench::Spawn;

constexpr int kRates[] = {1000, 5000, 10000, 15000, 20000, 25000, 30000};
constexpr double kDefaultSeconds = 3.0;

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : kDefaultSeconds;
  const std::string folder = argc > 2 ? argv[2] : "";
  const auto temp =
      std::filesystem::temp_directory_path() / ("bench_every_frame_" + std::to_string(getpid()));
  std::filesystem::create_directories(temp);
  int highestLossless = 0;
  for (int rate : kRates) {
    const int port = fbg::test::FreeUdpPort();
    const long frames = static_cast<long>(rate * seconds);
    const std::string out =
        folder.empty() ? "/dev/null" : folder + "/every_frame_" + std::to_string(rate) + ".csv";
    const std::string recOut = (temp / "rec.txt").string();
    const pid_t rec = Spawn({FBG_RECORD_PATH, "--udp", std::to_string(port), "--every-frame",
                             "--out", out, "--config", "/dev/null"},
                            recOut);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // bound and listening
    const pid_t sim = Spawn(
        {FBG_SIM_PATH, "--udp", "127.0.0.1:" + std::to_string(port), "--channels", "32",
         "--sensors", "30", "--rate", std::to_string(rate), "--frames", std::to_string(frames)},
        (temp / "sim.txt").string());
    int status = 0;
    waitpid(sim, &status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the queue drains
    kill(rec, SIGTERM);
    rusage usage{};
    wait4(rec, &status, 0, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    const auto simFigures = Figures((temp / "sim.txt").string());
    const auto recFigures = Figures(recOut);
    const double sent = simFigures.count("frames sent") ? simFigures.at("frames sent") : 0;
    const double rows = recFigures.count("rows written") ? recFigures.at("rows written") : 0;
    const double decoded = recFigures.count("frames decoded") ? recFigures.at("frames decoded") : 0;
    const double dropped = recFigures.count("frames not recorded (queue full)")
                               ? recFigures.at("frames not recorded (queue full)")
                               : 0;
    const std::string name = "every_frame_32x30_" + std::to_string(rate) + "hz";
    std::printf("%s_frames_sent: %.0f frames\n", name.c_str(), sent);
    std::printf("%s_frames_decoded: %.0f frames\n", name.c_str(), decoded);
    std::printf("%s_rows_written: %.0f rows\n", name.c_str(), rows);
    std::printf("%s_frames_not_recorded: %.0f frames\n", name.c_str(), dropped);
    // The recorder's whole CPU time (idle waits included) against the time
    // the frames took to send: the share of one core the stream cost it.
    const double sendSeconds = simFigures.count("duration") ? simFigures.at("duration") : 0;
    std::printf("%s_recorder_cpu: %.2f s for %.2f s of frames (%.0f %% of one core)\n",
                name.c_str(), cpu, sendSeconds, sendSeconds > 0 ? 100.0 * cpu / sendSeconds : 0.0);
    std::fflush(stdout);
    // The stream's last frame waits for a start marker that never comes.
    const bool lossless = rows == decoded && decoded >= sent - 1 && dropped == 0 && sent > 0;
    if (!lossless) break;
    highestLossless = rate;
    if (!folder.empty()) std::filesystem::remove(out);
  }
  std::printf("every_frame_32x30_highest_lossless_rate: %d frames/s\n", highestLossless);
  std::filesystem::remove_all(temp);
  return 0;
}
