// The whole station's CPU while it shows a live device: the real window,
// operated through its controls, receives fbg-sim's 32 channels x 30 sensors
// over UDP on 127.0.0.1 for 20 s at each frame rate. Prints per rate the CPU
// share of the whole process and of each of its threads (by name, share of
// one core), the receive thread's share on its own line, the refresh passes
// per second (field 1015), the window thread's CPU per pass, the receive
// thread's wake-ups per second, and the frames received (field 1012, one
// frame per datagram) against those sent.
//
// Meant for a real display or Xvfb (bench/station/run-bench-station.sh);
// CI does not run it. --rates 1000,10000 (default) picks the rates,
// --seconds N the time per rate. The window runs its own event loop, as in
// fbg-station; --qwait runs it through QTest::qWait as the bench's earlier
// versions did (fewer passes a second), to compare with their figures.
#include <dirent.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/tables.h"
#include "core/thread_name.h"
#include "tests/e2e/station_operator.h"
#include "tests/e2e/work_dir.h"
#include "tests/recording/child_process.h"
#include "tests/support/free_udp_port.h"
#include "ui/main_dialog/control_ids.h"
#include "ui/main_dialog/corvex_dlg.h"

namespace {

using namespace std::chrono_literals;
using fbg::e2e::Operator;
using fbg::e2e::WaitUntil;
namespace ids = fbg::ui::ids;

constexpr int kChannels = 32;
constexpr int kSensors = 30;
// The first seconds fill the history rows and are not measured.
constexpr auto kWarmUp = 3s;
constexpr int kDefaultSeconds = 20;

// Calls visit(task folder, thread name) for each of this process's threads.
template <typename Visit>
void ForEachThread(Visit visit) {
  DIR* d = ::opendir("/proc/self/task");
  if (d == nullptr) return;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = std::string("/proc/self/task/") + e->d_name;
    std::ifstream comm(task + "/comm");
    std::string name;
    std::getline(comm, name);
    if (std::to_string(getpid()) == e->d_name) name = "gui (" + name + ")";
    visit(task, name);
  }
  ::closedir(d);
}

// CPU seconds of each of this process's threads so far, summed by name.
std::map<std::string, double> ThreadCpu() {
  std::map<std::string, double> cpu;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  ForEachThread([&](const std::string& task, const std::string& name) {
    std::ifstream stat(task + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    cpu[name] += static_cast<double>(utime + stime) / tick;
  });
  return cpu;
}

// Times the receive thread went to sleep and was woken again so far: its
// voluntary context switches.
double ReceiveWakeups() {
  double wakes = 0;
  ForEachThread([&](const std::string& task, const std::string& name) {
    if (name != fbg::kReceiveThreadName) return;
    std::ifstream status(task + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) wakes += std::stod(line.substr(24));
    }
  });
  return wakes;
}

// --qwait: the loop of the bench's earlier versions, for comparing with
// their figures.
bool qwaitLoop = false;

// The window's own event loop for a while, as fbg-station runs it: events
// are handled as they come. (QTest::qWait handles them only between sleeps
// of 10 ms, which holds the refresh passes back, about 45 a second instead
// of 56, and makes the station look cheaper than it is.)
void RunEventLoop(std::chrono::milliseconds duration) {
  if (qwaitLoop) {
    fbg::e2e::KeepRunning(duration);
    return;
  }
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

void Print(const std::string& name, double value, const char* unit) {
  std::printf("%s: %.3f %s\n", name.c_str(), value, unit);
}

long long Number(const Operator& op, int id) { return op.Text(id).toLongLong(); }

// One rate: the link opened, the device started, the figures over the
// measured seconds. Returns false when the run could not be made.
bool RunRate(int rate, int seconds) {
  fbg::e2e::WorkDir dir("fbg-bench-station-");
  auto owned = std::make_unique<fbg::Tables>();  // large: not on the stack
  fbg::Tables& tables = *owned;
  fbg::e2e::AnsweringPrompts prompts;
  fbg::ui::CCorvexDlg dialog(tables, &prompts);
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog, 5000)) {
    std::fprintf(stderr, "bench_station_e2e: the window was never shown\n");
    return false;
  }
  Operator op(&dialog);
  const int port = fbg::test::FreeUdpPort();
  op.SetChecked(ids::kUdpRadio, true);
  op.Type(ids::kReceivePort, QString::number(port));
  op.Click(ids::kOpenClose);
  if (!WaitUntil([&] { return op.Text(ids::kOpenClose) == QString::fromUtf8("关闭"); }, 10s)) {
    std::fprintf(stderr, "bench_station_e2e: the link did not open on port %d\n", port);
    return false;
  }
  const int total = seconds + static_cast<int>(kWarmUp.count());
  fbg::test::ChildProcess sim(FBG_SIM_PATH,
                              {"--udp", "127.0.0.1:" + std::to_string(port), "--channels",
                               std::to_string(kChannels), "--sensors", std::to_string(kSensors),
                               "--rate", std::to_string(rate), "--duration", std::to_string(total)},
                              dir.Path().string(), (dir / "sim-stderr.txt").string());
  const auto ready = sim.ReadLine(10s);
  if (!ready || ready->rfind("udp: ", 0) != 0) {
    std::fprintf(stderr, "bench_station_e2e: fbg-sim did not start\n");
    return false;
  }
  RunEventLoop(kWarmUp);
  const auto cpu0 = ThreadCpu();
  const double wakes0 = ReceiveWakeups();
  const long long passes0 = Number(op, ids::kPassCounter);
  const auto t0 = std::chrono::steady_clock::now();
  RunEventLoop(std::chrono::seconds(seconds));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const auto cpu1 = ThreadCpu();
  const double wakes = ReceiveWakeups() - wakes0;
  const long long passes = Number(op, ids::kPassCounter) - passes0;
  // Let the device end and the last frames arrive.
  long long sent = -1;
  for (;;) {
    const auto line = sim.ReadLine(std::chrono::seconds(total + 10));
    if (!line) break;
    if (line->rfind("frames sent: ", 0) == 0) sent = std::stoll(line->substr(13));
  }
  fbg::e2e::KeepRunning(500ms);
  const long long received = Number(op, ids::kReceiveCounter);

  const std::string p = "station_" + std::to_string(rate) + "fps";
  double all = 0;
  double receive = 0;
  double gui = 0;
  for (const auto& [name, s1] : cpu1) {
    const auto before = cpu0.find(name);
    const double used = s1 - (before != cpu0.end() ? before->second : 0.0);
    all += used;
    if (name == fbg::kReceiveThreadName) receive += used;
    if (name.rfind("gui (", 0) == 0) gui += used;
    if (used / wall >= 0.001)
      Print(p + "_cpu_thread[" + name + "]", 100.0 * used / wall, "% of a core");
  }
  Print(p + "_cpu_process", 100.0 * all / wall, "% of a core");
  Print(p + "_cpu_receive_thread", 100.0 * receive / wall, "% of a core");
  Print(p + "_receive_wakeups", wakes / wall, "wakeups/s");
  Print(p + "_passes", static_cast<double>(passes) / wall, "passes/s");
  Print(p + "_gui_cpu_per_pass", passes > 0 ? 1e3 * gui / static_cast<double>(passes) : 0.0,
        "ms/pass");
  Print(p + "_frames_sent", static_cast<double>(sent), "frames");
  Print(p + "_frames_received", static_cast<double>(received), "frames");
  Print(p + "_frames_lost", static_cast<double>(sent - received), "frames");
  op.Click(ids::kOpenClose);
  dialog.close();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> rates = {1000, 10000};
  int seconds = kDefaultSeconds;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf("Usage: bench_station_e2e [--rates R1,R2,...] [--seconds N] [--qwait]\n");
      return 0;
    } else if (arg == "--rates" && i + 1 < argc) {
      rates.clear();
      std::stringstream list(argv[++i]);
      std::string r;
      while (std::getline(list, r, ',')) rates.push_back(std::stoi(r));
    } else if (arg == "--qwait") {
      qwaitLoop = true;
    } else if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::stoi(argv[++i]);
    } else {
      std::fprintf(stderr, "bench_station_e2e: unknown argument %s (try --help)\n", arg.c_str());
      return 2;
    }
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QApplication app(argc, argv);
  std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
  for (const int rate : rates) {
    if (!RunRate(rate, seconds)) return 1;
  }
  return 0;
}
