#include "tests/e2e/screenshots.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/tables.h"
#include "recording/record_row.h"
#include "sample/sample_time.h"
#include "tests/e2e/e2e_failures.h"
#include "tests/e2e/station_operator.h"
#include "tests/e2e/work_dir.h"
#include "tests/recording/child_process.h"
#include "tests/support/free_udp_port.h"
#include "ui/graph/graph_pointer.h"
#include "ui/graph/graph_view.h"
#include "ui/main_dialog/control_ids.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/qt_translations.h"
#include "ui/param_dialog/param_dialog.h"

namespace fbg::e2e {

namespace {

using namespace std::chrono_literals;
using namespace ui::ids;
using test::ChildProcess;
using test::FreeUdpPort;

constexpr const char* kSimPath = FBG_SIM_PATH;
constexpr const char* kStationPath = FBG_STATION_PATH;
// The device ./run-station starts beside the station, one argument a line.
constexpr const char* kDemoSimOptions = FBG_DEMO_SIM_OPTIONS;
constexpr int kSimBoundS = 40;
// PNG quality 0 is zlib's strongest compression: the pictures are mostly
// flat colour and stay small.
constexpr int kPngQuality = 0;
// Time for the curves to cross most of the graph at the demo's 100 Hz.
constexpr auto kTrendsShownAfter = 7000ms;
constexpr auto kSpectraShownAfter = 3000ms;

void Save(QWidget* widget, const std::filesystem::path& file) {
  if (!widget->grab().save(QString::fromStdString(file.string()), "PNG", kPngQuality)) {
    throw StepFailed("cannot write " + file.string());
  }
  std::printf("wrote %s (%ju bytes)\n", file.c_str(),
              static_cast<uintmax_t>(std::filesystem::file_size(file)));
}

// The options of the demo device (comment lines skipped).
std::vector<std::string> DemoSimOptions() {
  std::ifstream in(kDemoSimOptions);
  if (!in) throw StepFailed(std::string("cannot read ") + kDemoSimOptions);
  std::vector<std::string> options;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') options.push_back(line);
  }
  return options;
}

// The whole window, frame included, lies on the screen's free area, and so
// does every dialog it opens.
void CheckOnScreen(QWidget* window) {
  const QRect free = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  std::printf("%s: %d x %d at %d,%d on a screen of %d x %d\n", qPrintable(window->windowTitle()),
              frame.width(), frame.height(), frame.x(), frame.y(), free.width(), free.height());
  if (!free.contains(frame)) throw StepFailed("window larger than the screen or off it");
}

// A station window in its own working folder, its link open on a free UDP
// port and the simulator sending to it with the given options.
class LiveStation {
 public:
  explicit LiveStation(const std::string& name)
      : dir_("fbg-shots-" + name + "-"), tables_(std::make_unique<Tables>()) {
    // The window sizes and places itself for the screen, as at a first start.
    dialog_ = std::make_unique<ui::CCorvexDlg>(*tables_, &prompts_);
    dialog_->show();
    if (!QTest::qWaitForWindowExposed(dialog_.get(), 5000)) throw StepFailed("window not shown");
    CheckOnScreen(dialog_.get());
    op_ = std::make_unique<Operator>(dialog_.get());
  }
  ~LiveStation() {
    if (dialog_ && dialog_->isVisible()) dialog_->windowHandle()->close();
    dialog_.reset();
    if (sim_) {
      sim_->Signal(SIGINT);
      sim_->Wait(10s);
    }
  }

  Operator& Op() { return *op_; }
  ui::CCorvexDlg& Dialog() { return *dialog_; }

  // Opens the link and starts the simulator.
  void Start(const std::vector<std::string>& simOptions) {
    const int port = FreeUdpPort();
    op_->SetChecked(kUdpRadio, true);
    op_->Type(kReceivePort, QString::number(port));
    op_->Click(kOpenClose);
    // "关闭" in the window's language.
    const QString closeText = ui::CCorvexDlg::tr("关闭");
    if (!WaitUntil([&] { return op_->Text(kOpenClose) == closeText; }, 10s)) {
      throw StepFailed("link did not open: " + op_->Text(kStatusText).toStdString());
    }
    std::vector<std::string> args = {"--udp", "127.0.0.1:" + std::to_string(port), "--duration",
                                     std::to_string(kSimBoundS), "--quiet"};
    args.insert(args.end(), simOptions.begin(), simOptions.end());
    sim_ = std::make_unique<ChildProcess>(kSimPath, args, dir_.Path().string(),
                                          (dir_ / "sim-stderr.txt").string());
    const auto ready = sim_->ReadLine(10s);
    if (!ready || ready->rfind("udp: ", 0) != 0) {
      throw StepFailed("fbg-sim did not start: " + ReadWholeFile(dir_ / "sim-stderr.txt"));
    }
  }

 private:
  WorkDir dir_;
  std::unique_ptr<Tables> tables_;
  AnsweringPrompts prompts_;
  std::unique_ptr<ui::CCorvexDlg> dialog_;
  std::unique_ptr<Operator> op_;
  std::unique_ptr<ChildProcess> sim_;
};

// Live trends from ./run-station's device, the station as at a first start.
// suffix: added to the pictures' names ("-en" for the English window).
void TrendsAndParameterDialog(const std::filesystem::path& folder, const std::string& suffix) {
  LiveStation station("trends" + suffix);
  Operator& op = station.Op();
  // Divisor 16: 768 samples across the graph, about eight seconds at 100 Hz.
  op.Choose(kRefreshSpeed, QStringLiteral("16"));
  station.Start(DemoSimOptions());
  KeepRunning(kTrendsShownAfter);
  Save(&station.Dialog(), folder / ("trends" + suffix + ".png"));

  // "配置" gives every sensor a window and a formula from its present
  // reading, so the parameter page has something to show; then "传感配置...".
  op.Click(kAutoConfigure);
  KeepRunning(300ms);
  bool taken = false;
  std::string failure;
  QTimer::singleShot(800, [&] {
    auto* params = qobject_cast<ui::CKxParaConfig*>(QApplication::activeModalWidget());
    if (params == nullptr) {
      failure = "the sensor parameter dialog did not open";
      return;
    }
    try {
      CheckOnScreen(params);
      Save(params, folder / ("param-dialog" + suffix + ".png"));
      taken = true;
      Operator(params).Click(ui::CKxParaConfig::kCancelButtonId);
    } catch (const StepFailed& e) {
      failure = e.what();
      params->reject();
    }
  });
  op.Click(kSensorConfig);  // returns when the modal dialog has closed
  if (!taken) throw StepFailed(failure.empty() ? "no picture of the parameter dialog" : failure);
}

// Spectra: the same device switched to spectrum mode; its default peaks fit
// the spectrum range the station starts with (0..4096 counts).
void Spectra(const std::filesystem::path& folder) {
  LiveStation station("spectra");
  std::vector<std::string> options = DemoSimOptions();
  options.insert(options.end(), {"--mode", "spectrum"});
  station.Start(options);
  KeepRunning(kSpectraShownAfter);
  Save(&station.Dialog(), folder / "intensity.png");
}

// A zoomed view of the demo device's jump (sensor 4 of channel 2 steps up by
// 1,200 pm at 15 s): a box drawn with the right button around the last
// seconds and the band of the sensors 4, then the picture of the graph while
// readings go on arriving under the held view, its X axis in clock time and
// the pointer resting on a curve, so the cross-hair and its read-out show.
constexpr auto kJumpShownAfter = 17000ms;
constexpr float kJumpBandLow = 1529850.0f;
constexpr float kJumpBandHigh = 1531400.0f;
constexpr int kZoomNotches = 7;
constexpr int kArrowSteps = 3;

void ZoomedJump(const std::filesystem::path& folder) {
  LiveStation station("zoomed");
  Operator& op = station.Op();
  op.Choose(kRefreshSpeed, QStringLiteral("16"));
  op.Choose(kXAxis, QStringLiteral("时钟时间"));
  station.Start(DemoSimOptions());
  KeepRunning(kJumpShownAfter);
  auto* graph = station.Dialog().findChild<ui::GraphView*>();
  if (graph == nullptr) throw StepFailed("no graph");
  const ui::GraphLayout& l = graph->LastLayout();
  const float yMin = ui::kDefaultGraphYMin;
  auto rowOf = [&](float v) {
    return ui::AxisY(l.h) -
           static_cast<int>((v - yMin) * ui::PlotHeight(l.h) / ui::kDefaultGraphYSpan);
  };
  const QPoint from(l.plot.left + l.plot.width * 11 / 20, rowOf(kJumpBandHigh));
  const QPoint to(l.plot.Right() - 1, rowOf(kJumpBandLow));
  QTest::mousePress(graph, Qt::RightButton, Qt::NoModifier, from);
  QTest::mouseMove(graph, (from + to) / 2);
  QTest::mouseMove(graph, to);
  QTest::mouseRelease(graph, Qt::RightButton, Qt::NoModifier, to);
  if (!graph->View().zoomed) throw StepFailed("the box did not zoom the graph");
  // Then closer along Y with the wheel (Ctrl) at the row the curves crowd
  // most, where the channels' curves part and their noise shows.
  const QImage shown = graph->LastImage();
  int busiest = ui::AxisY(l.h) / 2;
  int most = 0;
  for (int y = ui::kGraphMargin; y < ui::AxisY(l.h); ++y) {
    int coloured = 0;
    for (int x = l.plot.left + 1; x < l.plot.Right(); ++x)
      coloured += QColor(shown.pixel(x, y)).saturation() > 200;
    if (coloured > most) {
      most = coloured;
      busiest = y;
    }
  }
  const QPoint at(l.plot.left + l.plot.width / 2, busiest);
  QWheelEvent wheel(QPointF(at), QPointF(graph->mapToGlobal(at)), QPoint(),
                    QPoint(0, kZoomNotches * 120), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(graph, &wheel);
  // The band sits near the plot's top; the arrow keys bring it down to the middle.
  for (int k = 0; k < kArrowSteps; ++k) QTest::keyClick(graph, Qt::Key_Up);
  KeepRunning(1000ms);
  // The pointer on the curve nearest the plot's middle, a little right of it.
  const QImage held = graph->LastImage();
  const int x = l.plot.left + l.plot.width * 3 / 5;
  const int middle = (ui::kGraphMargin + ui::AxisY(l.h)) / 2;
  int onCurve = -1;
  for (int y = ui::kGraphMargin + 1; y < ui::AxisY(l.h); ++y) {
    if (QColor(held.pixel(x, y)).saturation() <= 200) continue;
    if (onCurve < 0 || std::abs(y - middle) < std::abs(onCurve - middle)) onCurve = y;
  }
  if (onCurve < 0) throw StepFailed("no curve under the pointer's column");
  QTest::mouseMove(graph, QPoint(x, onCurve));
  KeepRunning(300ms);
  if (graph->Pointer().ReadoutText().isEmpty()) throw StepFailed("no read-out under the pointer");
  Save(graph, folder / "graph-zoomed.png");
}

// An hour-long recording opened with fbg-station --open: 32 sensors (16 in
// each of channels 1 and 2) at 10 rows a second, 36,000 rows written by the
// recorder's own row writer in a second or so. Each sensor swings slowly
// with its own period, and sensor 4 of channel 2 steps up by 1,200 pm at
// 40 minutes, so the overview has a shape to show.
constexpr int kRecordingSeconds = 3600;
constexpr int kRecordingRowsPerSecond = 10;
constexpr int kRecordingSensorsPerChannel = 16;
constexpr int kRecordingChannels = 2;
constexpr int64_t kRecordingStartNs = 1'797'130'800'000'000'000;  // a whole second
constexpr int kRecordingStepAtS = 2400;
constexpr float kRecordingStepPm = 1200.0f;
// The program reads the file (tens of MB) well within this, then saves.
constexpr int kRecordingShotDelayMs = 4000;

std::filesystem::path WriteHourLongRecording(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  if (!out) throw StepFailed("cannot write " + file.string());
  auto sample = std::make_unique<RecordSample>();
  std::string row(kMaxRecordRowBytes, '\0');
  const int64_t rowNs = 1'000'000'000 / kRecordingRowsPerSecond;
  for (int r = 0; r < kRecordingSeconds * kRecordingRowsPerSecond; ++r) {
    const int64_t ns = kRecordingStartNs + r * rowNs;
    *sample = RecordSample{};
    sample->time = LocalTimeOf(static_cast<std::time_t>(ns / 1'000'000'000));
    sample->time.millisecond = static_cast<int32_t>(ns / 1'000'000 % 1000);
    sample->time.epochNs = ns;
    const double t = static_cast<double>(r) / kRecordingRowsPerSecond;
    for (int c = 0; c < kRecordingChannels; ++c) {
      sample->channelPresent[c] = 1;
      for (int k = 0; k < kRecordingSensorsPerChannel; ++k) {
        const int i = SensorIndex(c, k);
        const double period = 600.0 + 97.0 * (c * kRecordingSensorsPerChannel + k);
        float wl = 1520000.0f + static_cast<float>(c * 20000 + k * 1000) +
                   static_cast<float>(1200.0 * std::sin(2 * M_PI * t / period) +
                                      15.0 * std::sin(t * (1.3 + 0.1 * k)));
        if (c == 1 && k == 3 && t >= kRecordingStepAtS) wl += kRecordingStepPm;
        sample->wavelength[i] = wl;
        sample->value[i] = (wl - 1520000.0f) / 1000.0f;
      }
    }
    out.write(row.data(), static_cast<std::streamsize>(FormatRecordRow(*sample, true, row.data(),
                                                                       RecordTimeFormat::Seconds)));
  }
  if (!out) throw StepFailed("cannot write " + file.string());
  return file;
}

void HourLongRecording(const std::filesystem::path& folder) {
  WorkDir dir("fbg-shots-recording-");
  const auto start = std::chrono::steady_clock::now();
  const std::filesystem::path file = WriteHourLongRecording(dir / "test-run.csv");
  std::printf("wrote %s (%ju bytes) in %lld ms\n", file.c_str(),
              static_cast<uintmax_t>(std::filesystem::file_size(file)),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count()));
  {
    // The graph's X axis in clock time, so the picture shows the hour.
    std::ofstream config(dir / "config.ini");
    config << "[parameter]\nXAXIS=2\n";
  }
  const std::filesystem::path shot = folder / "recording.png";
  std::filesystem::remove(shot);
  // fbg-station takes its own picture (FBG_SCREENSHOT) and quits.
  setenv("FBG_SCREENSHOT", shot.c_str(), 1);
  setenv("FBG_SCREENSHOT_DELAY_MS", std::to_string(kRecordingShotDelayMs).c_str(), 1);
  ChildProcess station(kStationPath, {"--open", file.string()}, dir.Path().string(),
                       (dir / "station-stderr.txt").string());
  unsetenv("FBG_SCREENSHOT");
  unsetenv("FBG_SCREENSHOT_DELAY_MS");
  const auto status = station.Wait(30s);
  if (!status || *status != 0 || !std::filesystem::exists(shot)) {
    throw StepFailed("fbg-station --open took no picture: " +
                     ReadWholeFile(dir / "station-stderr.txt"));
  }
  std::printf("wrote %s (%ju bytes)\n", shot.c_str(),
              static_cast<uintmax_t>(std::filesystem::file_size(shot)));
}

}  // namespace

int TakeScreenshots(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path out = std::filesystem::absolute(folder);
  try {
    TrendsAndParameterDialog(out, "");
    Spectra(out);
    ZoomedJump(out);
    HourLongRecording(out);
    // The same window in English.
    QObject english;
    if (!ui::InstallTranslations(ui::Language::English, &english)) {
      throw StepFailed("the English catalogue is missing");
    }
    TrendsAndParameterDialog(out, "-en");
  } catch (const StepFailed& e) {
    std::printf("FAIL screenshots: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace fbg::e2e
