// station_e2e: the real station window operated end to end against fbg-sim.
//
//   station_e2e                      the scenario and its checks (exit 0 = pass)
//   station_e2e --keep               ... and keep the working folder
//   station_e2e --screenshots DIR    take the README pictures into DIR
//
// Needs a Qt platform: QT_QPA_PLATFORM=offscreen, or a display (Xvfb).

#include <unistd.h>

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/e2e/screenshots.h"
#include "tests/e2e/station_scenario.h"

namespace {

// The scenario needs about ten seconds; a hang anywhere (a modal window, a
// worker that never joins) ends the run here instead of stalling CI. The
// simulator bounds its own run, so nothing is left behind.
constexpr unsigned kScenarioBoundS = 60;
constexpr unsigned kScreenshotsBoundS = 90;

extern "C" void OnTimeout(int) {
  static const char text[] = "station_e2e: FAIL: timed out, the run did not finish in time\n";
  (void)!write(STDOUT_FILENO, text, sizeof text - 1);
  _exit(3);
}

void PrintUsage() {
  std::puts(
      "Usage: station_e2e [--keep] [--screenshots DIR]\n"
      "Operates the station's window against fbg-sim over UDP on 127.0.0.1 and checks\n"
      "the recording, the change log and config.ini it leaves. --keep leaves the\n"
      "working folder; --screenshots DIR takes the documentation pictures instead.");
}

}  // namespace

int main(int argc, char** argv) {
  bool keep = false;
  std::string screenshots;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintUsage();
      return 0;
    } else if (arg == "--keep") {
      keep = true;
    } else if (arg == "--screenshots" && i + 1 < argc) {
      screenshots = argv[++i];
    } else {
      std::fprintf(stderr, "station_e2e: unknown argument %s (try --help)\n", arg.c_str());
      return 2;
    }
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::signal(SIGALRM, OnTimeout);
  alarm(screenshots.empty() ? kScenarioBoundS : kScreenshotsBoundS);

  QApplication app(argc, argv);
  if (!screenshots.empty()) return fbg::e2e::TakeScreenshots(screenshots);
  fbg::e2e::ScenarioOptions options;
  options.keepFolder = keep;
  return fbg::e2e::RunStationScenario(options);
}
