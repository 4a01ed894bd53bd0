// The scenario: the station listens on UDP, the simulator sends v1.1 frames
// with one injected jump and keeps a copy of every byte; the operator opens
// the link, switches the jump monitor on, records for five seconds and closes
// the window with the close box. Then the recording, the change log and
// config.ini are checked against the copy and against what was done.

#include "tests/e2e/station_scenario.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>

#include "core/tables.h"
#include "tests/e2e/capture_decode.h"
#include "tests/e2e/e2e_failures.h"
#include "tests/e2e/output_checks.h"
#include "tests/e2e/station_operator.h"
#include "tests/e2e/work_dir.h"
#include "tests/recording/child_process.h"
#include "tests/support/free_udp_port.h"
#include "ui/list/readings_list.h"
#include "ui/main_dialog/control_ids.h"
#include "ui/main_dialog/corvex_dlg.h"

namespace fbg::e2e {

namespace {

using namespace std::chrono_literals;
using namespace ui::ids;
using test::ChildProcess;
using test::FreeUdpPort;

constexpr const char* kSimPath = FBG_SIM_PATH;

// The simulated device: a few channels and sensors are enough for every
// column rule of the recording; sensor 3 of channel 2 jumps 3000 pm at frame
// 250, 2.5 s after the first frame, while the recording runs.
constexpr int kChannels = 3;
constexpr int kSensors = 4;
constexpr int kFrameRateHz = 100;
constexpr int kJumpChannel = 2;  // 1-based, as the simulator and the window count
constexpr int kJumpSensor = 3;
constexpr int kJumpFrame = 250;
constexpr int kJumpPm = 3000;
constexpr int kThresholdPm = 1000;
// Longer than the scenario needs; the simulator ends by itself even if this
// driver dies, and is stopped with SIGINT once the window has closed.
constexpr int kSimBoundS = 40;

constexpr int kRecordRateHz = 20;
constexpr auto kRecordingTime = 5s;
// The refresh-speed item chosen, and the divisor and "RATE" index it means.
const QString kRefreshItem = QStringLiteral("4");
constexpr uint32_t kRefreshDivisor = 4;
constexpr const char* kRefreshIndex = "2";

constexpr auto kLinkOpenWait = 10s;
constexpr auto kDataWait = 10s;

const QString kOpenText = QString::fromUtf8("打开");
const QString kCloseText = QString::fromUtf8("关闭");

std::string Join(const QStringList& texts) {
  return texts.join(QStringLiteral(" | ")).toStdString();
}

bool ChangeLogExists(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("CHANGLOG")) return true;
  }
  return false;
}

// Runs the window part; fills what the file checks need to know.
void OperateStation(const WorkDir& dir, int port, std::unique_ptr<ChildProcess>& sim,
                    AnsweringPrompts& prompts, Tables& tables, double& recordingS,
                    Failures& failures) {
  ui::CCorvexDlg dialog(tables, &prompts);
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog, 5000)) throw StepFailed("the window was never shown");
  Operator op(&dialog);
  std::printf("window shown: \"%s\" (%s platform)\n", qPrintable(dialog.windowTitle()),
              qPrintable(QGuiApplication::platformName()));

  op.SetChecked(kUdpRadio, true);
  op.Type(kReceivePort, QString::number(port));
  op.Choose(kRefreshSpeed, kRefreshItem);
  failures.Expect(tables.modes.TrendDivisor.load() == kRefreshDivisor, "refresh speed",
                  "divisor " + std::to_string(tables.modes.TrendDivisor.load()) +
                      " after choosing " + kRefreshItem.toStdString());
  if (op.Text(kOpenClose) != kOpenText) {
    throw StepFailed("button 1017 shows \"" + op.Text(kOpenClose).toStdString() +
                     "\" before the link was opened");
  }
  op.Click(kOpenClose);
  if (!WaitUntil([&] { return op.Text(kOpenClose) == kCloseText; }, kLinkOpenWait)) {
    throw StepFailed("the link did not open on UDP port " + std::to_string(port) + "; status \"" +
                     op.Text(kStatusText).toStdString() +
                     "\", messages: " + Join(prompts.messages));
  }
  std::printf("link open: UDP port %d, button 1017 shows \"%s\"\n", port,
              qPrintable(op.Text(kOpenClose)));

  op.SetChecked(kJumpMonitor, true);
  op.Type(kJumpThreshold, QString::number(kThresholdPm));
  failures.Expect(
      tables.modes.JumpMonitorOn.load() == 1 && tables.modes.JumpThreshold.load() == kThresholdPm,
      "jump monitor",
      "the worker would read monitor " + std::to_string(tables.modes.JumpMonitorOn.load()) +
          ", threshold " + std::to_string(tables.modes.JumpThreshold.load()));

  // The device starts now, so that every frame it sends reaches an open link.
  const std::vector<std::string> args = {
      "--udp",
      "127.0.0.1:" + std::to_string(port),
      "--protocol",
      "v1.1",
      "--channels",
      std::to_string(kChannels),
      "--sensors",
      std::to_string(kSensors),
      "--rate",
      std::to_string(kFrameRateHz),
      "--duration",
      std::to_string(kSimBoundS),
      "--seed",
      "7",
      "--jump",
      std::to_string(kJumpChannel) + ":" + std::to_string(kJumpSensor) + ":" +
          std::to_string(kJumpFrame) + ":" + std::to_string(kJumpPm),
      "--out",
      "capture.bin"};
  sim = std::make_unique<ChildProcess>(kSimPath, args, dir.Path().string(),
                                       (dir / "sim-stderr.txt").string());
  const auto ready = sim->ReadLine(10s);
  if (!ready || ready->rfind("udp: ", 0) != 0) {
    throw StepFailed("fbg-sim did not start: " + ReadWholeFile(dir / "sim-stderr.txt"));
  }
  std::printf("fbg-sim sending: %s, %d channels x %d sensors at %d frames/s, jump %d:%d:%d:%d\n",
              ready->c_str(), kChannels, kSensors, kFrameRateHz, kJumpChannel, kJumpSensor,
              kJumpFrame, kJumpPm);

  // Compact list: row = sensor, column = channel + 1.
  auto* list = op.Find<ui::ReadingsList>(kReadingsList);
  const bool shown = WaitUntil(
      [&] {
        return op.Text(kReceiveCounter).toInt() >= 20 &&
               !list->CellText(kSensors - 1, kChannels).isEmpty();
      },
      kDataWait);
  if (!shown) {
    throw StepFailed("no readings shown: receive counter \"" +
                     op.Text(kReceiveCounter).toStdString() + "\", status \"" +
                     op.Text(kStatusText).toStdString() + "\"");
  }
  std::printf("readings shown: receive counter %s, channel %d sensor %d reads %s pm\n",
              qPrintable(op.Text(kReceiveCounter)), kChannels, kSensors,
              qPrintable(list->CellText(kSensors - 1, kChannels)));

  // "路径..." with the save-file dialog answered, then the rate, then record.
  op.Click(kChooseRecordFile);
  failures.Expect(prompts.proposedNames.size() == 1 && prompts.proposedNames[0].startsWith("kx"),
                  "save-file dialog", "proposed names: " + Join(prompts.proposedNames));
  if (op.Text(kSaveFolder) != prompts.saveAnswer) {
    throw StepFailed("field 1004 shows \"" + op.Text(kSaveFolder).toStdString() +
                     "\" after choosing " + prompts.saveAnswer.toStdString());
  }
  op.Type(kSaveFrequency, QString::number(kRecordRateHz));
  const auto recordStart = std::chrono::steady_clock::now();
  op.SetChecked(kSaveData, true);
  KeepRunning(kRecordingTime);
  if (!op.Find<QAbstractButton>(kSaveData)->isChecked()) {
    throw StepFailed(
        "\"保存数据\" cleared itself while recording; messages: " + Join(prompts.messages) +
        ", status \"" + op.Text(kStatusText).toStdString() + "\"");
  }
  op.SetChecked(kSaveData, false);
  recordingS =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - recordStart).count();
  std::printf("recorded %.2f s at %d Hz into %s\n", recordingS, kRecordRateHz,
              qPrintable(prompts.saveAnswer));

  // The jump is due 2.5 s after the first frame; the log file exists from
  // the first jump on.
  if (!WaitUntil([&] { return ChangeLogExists(dir.Path()); }, 10s)) {
    failures.Add("change log", "no CHANGLOG file 10 s after the recording");
  }

  // The close box: a close event, which saves the options (Escape would not).
  dialog.windowHandle()->close();
  if (!WaitUntil([&] { return !dialog.isVisible(); }, 10s)) {
    throw StepFailed("the window is still open after its close box");
  }
  std::printf("window closed with the close box\n");
}

}  // namespace

int RunStationScenario(const ScenarioOptions& options) {
  WorkDir dir("fbg-e2e-");
  std::printf("working folder: %s\n", dir.Path().c_str());
  Failures failures;
  RunInterval when;
  when.first = std::time(nullptr);
  auto tables = std::make_unique<Tables>();
  AnsweringPrompts prompts;
  prompts.saveAnswer = QString::fromStdString((dir / "record.csv").string());
  std::unique_ptr<ChildProcess> sim;
  double recordingS = 0;
  const int port = FreeUdpPort();

  bool operated = false;
  try {
    if (port == 0) throw StepFailed("no free UDP port on 127.0.0.1");
    // The dialog is gone when this returns: workers joined, files closed.
    OperateStation(dir, port, sim, prompts, *tables, recordingS, failures);
    operated = true;
  } catch (const StepFailed& e) {
    failures.Add("step", e.what());
  }
  when.last = std::time(nullptr);
  failures.Expect(prompts.messages.isEmpty(), "message boxes", Join(prompts.messages));

  if (sim) {
    sim->Signal(SIGINT);
    const auto status = sim->Wait(10s);
    failures.Expect(status == std::optional<int>(0), "fbg-sim",
                    "did not end cleanly on SIGINT: " + ReadWholeFile(dir / "sim-stderr.txt"));
  }

  // The files are checked whenever the window was operated to the end, so a
  // fault seen on the way comes with everything else that went wrong.
  if (operated && sim) {
    const SentWavelengths sent(ReadWholeFile(dir / "capture.bin"), kProtocolV11);
    std::printf("capture.bin: %llu frames decoded by the station's core\n",
                static_cast<unsigned long long>(sent.Frames()));
    failures.Expect(sent.Frames() > kJumpFrame, "capture.bin",
                    std::to_string(sent.Frames()) + " frames");

    RecordingExpectation rec;
    rec.channels = kChannels;
    rec.sensorsPerChannel = kSensors;
    rec.rateHz = kRecordRateHz;
    rec.recordingS = recordingS;
    CheckRecording(dir / "record.csv", sent, rec, when, failures);

    JumpExpectation jump;
    jump.channel = kJumpChannel - 1;
    jump.sensor = kJumpSensor - 1;
    jump.thresholdPm = kThresholdPm;
    CheckChangeLog(dir.Path(), sent, jump, when, failures);

    // The fourteen keys of the close; "AUTOSTART" is written only by its own box.
    CheckSavedSettings(dir / "config.ini",
                       {{"COM", "-1"},
                        {"BAUT", "0"},
                        {"PROP", "1"},
                        {"RATE", kRefreshIndex},
                        {"ModbusIP", ""},
                        {"MinWL", "1510000.000000"},
                        {"MaxWL", "1565000.000000"},
                        {"DRAWPV", "0"},
                        {"RANGEADJUST", "2.000000"},
                        {"SINGLESENSOR", "0"},
                        {"AUTORANGE", "0"},
                        {"MODBUSTCP", "0"},
                        {"IDC_MOD_IMP_FIRST", "1"},
                        {"modbustcpport", "1502"}},
                       // The link options, where the station saves them.
                       {{"LINK", "1"}, {"UDPPORT", std::to_string(port)}}, failures);
  }

  if (failures.Empty()) {
    if (options.keepFolder) dir.Keep();
    std::printf("station_e2e: PASS\n");
    return 0;
  }
  dir.Keep();
  failures.Print(stdout);
  std::printf("station_e2e: FAIL; the working folder is kept: %s\n", dir.Path().c_str());
  return 1;
}

}  // namespace fbg::e2e
