// fbg-record --every-frame fed by fbg-sim over UDP on 127.0.0.1, 32 channels
// x 30 sensors (protocol v1.1), for a few seconds at each rate of a ladder
// that doubles until a run loses frames and then halves the step
// (bench/lossless_ladder.h): frames sent, decoded, rows written, frames not
// recorded and dropped by the system, the recorder's CPU time (user +
// system, all its threads) and its peak resident memory. Rows go to
// /dev/null by default, so the figures are the recorder's own (receive,
// decode, copy, format, write) rather than the disk's; give a folder to
// write real files there.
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

#include "bench/lossless_ladder.h"
#include "bench/recording/program_runs.h"
#include "tests/support/free_udp_port.h"

namespace {

using fbg::bench::Figures;
using fbg::bench::Spawn;

constexpr double kFirstRate = 5000;   // frames/s; the ladder doubles from here
constexpr double kResolution = 2500;  // frames/s between the last lossless and a lossy rate
constexpr double kDefaultSeconds = 3.0;

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : kDefaultSeconds;
  const std::string folder = argc > 2 ? argv[2] : "";
  const auto temp =
      std::filesystem::temp_directory_path() / ("bench_every_frame_" + std::to_string(getpid()));
  std::filesystem::create_directories(temp);
  double peakRssAtTop = 0;
  std::map<double, double> peakRss;  // MB, by rate asked
  const auto run = [&](double asked) {
    const long rate = static_cast<long>(asked);
    const int port = fbg::test::FreeUdpPort();
    const long frames = static_cast<long>(static_cast<double>(rate) * seconds);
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
    const double rssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    const auto simFigures = Figures((temp / "sim.txt").string());
    const auto recFigures = Figures(recOut);
    const auto figure = [](const std::map<std::string, double>& m, const char* name) {
      const auto at = m.find(name);
      return at == m.end() ? 0.0 : at->second;
    };
    const double sent = figure(simFigures, "frames sent");
    const double rows = figure(recFigures, "rows written");
    const double decoded = figure(recFigures, "frames decoded");
    const double dropped = figure(recFigures, "frames not recorded (queue full)");
    const double systemDropped = figure(recFigures, "frames dropped by the system before reading");
    const std::string name = "every_frame_32x30_" + std::to_string(rate) + "hz";
    std::printf("%s_frames_sent: %.0f frames\n", name.c_str(), sent);
    std::printf("%s_frames_decoded: %.0f frames\n", name.c_str(), decoded);
    std::printf("%s_rows_written: %.0f rows\n", name.c_str(), rows);
    std::printf("%s_frames_not_recorded: %.0f frames\n", name.c_str(), dropped);
    std::printf("%s_frames_dropped_by_the_system: %.0f frames\n", name.c_str(), systemDropped);
    // The recorder's whole CPU time (idle waits included) against the time
    // the frames took to send: the share of one core the stream cost it.
    const double sendSeconds = figure(simFigures, "duration");
    std::printf("%s_recorder_cpu: %.2f s for %.2f s of frames (%.0f %% of one core)\n",
                name.c_str(), cpu, sendSeconds, sendSeconds > 0 ? 100.0 * cpu / sendSeconds : 0.0);
    std::printf("%s_recorder_peak_rss: %.1f MB\n", name.c_str(), rssMb);
    std::fflush(stdout);
    peakRss[asked] = rssMb;
    if (!folder.empty()) std::filesystem::remove(out);
    const bool lossless =
        sent > 0 && decoded == sent && rows == decoded && dropped == 0 && systemDropped == 0;
    return fbg::bench::LadderRun{lossless, figure(simFigures, "rate")};
  };
  const fbg::bench::LadderResult top =
      fbg::bench::HighestLosslessRate(kFirstRate, kResolution, run);
  if (top.rate > 0) peakRssAtTop = peakRss[top.rate];
  std::printf("every_frame_32x30_highest_lossless_rate: %.0f frames/s%s\n", top.rate,
              top.senderBound ? " (the simulator could send no faster)" : "");
  if (top.lossyRate > 0) {
    std::printf("every_frame_32x30_first_lossy_rate: %.0f frames/s\n", top.lossyRate);
  }
  std::printf("every_frame_32x30_peak_rss_at_highest_lossless_rate: %.1f MB\n", peakRssAtTop);
  std::filesystem::remove_all(temp);
  return 0;
}
