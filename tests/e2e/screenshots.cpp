#include "tests/e2e/screenshots.h"

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/tables.h"
#include "tests/e2e/e2e_failures.h"
#include "tests/e2e/station_operator.h"
#include "tests/e2e/work_dir.h"
#include "tests/recording/child_process.h"
#include "tests/support/free_udp_port.h"
#include "ui/main_dialog/control_ids.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/param_dialog/param_dialog.h"

namespace fbg::e2e {

namespace {

using namespace std::chrono_literals;
using namespace ui::ids;
using test::ChildProcess;
using test::FreeUdpPort;

constexpr const char* kSimPath = FBG_SIM_PATH;
constexpr int kSimBoundS = 40;
// PNG quality 0 is zlib's strongest compression: the pictures are mostly
// flat colour and stay small.
constexpr int kPngQuality = 0;
// The window's size in the pictures: roomy enough for the graph to show its
// curves, small enough for a README.
constexpr QSize kWindowSize(1280, 800);

const QString kCloseText = QString::fromUtf8("关闭");

void Save(QWidget* widget, const std::filesystem::path& file) {
  if (!widget->grab().save(QString::fromStdString(file.string()), "PNG", kPngQuality)) {
    throw StepFailed("cannot write " + file.string());
  }
  std::printf("wrote %s (%ju bytes)\n", file.c_str(),
              static_cast<uintmax_t>(std::filesystem::file_size(file)));
}

// A station window in its own working folder, its link open on a free UDP
// port and the simulator sending to it with the given options.
class LiveStation {
 public:
  explicit LiveStation(const std::string& name)
      : dir_("fbg-shots-" + name + "-"), tables_(std::make_unique<Tables>()) {
    dialog_ = std::make_unique<ui::CCorvexDlg>(*tables_, &prompts_);
    dialog_->resize(kWindowSize);
    dialog_->show();
    if (!QTest::qWaitForWindowExposed(dialog_.get(), 5000)) throw StepFailed("window not shown");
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
    if (!WaitUntil([&] { return op_->Text(kOpenClose) == kCloseText; }, 10s)) {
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

// Live trends: three channels of five sensors close together, drifting fast
// enough that the curves cross within one sweep of the graph, few enough
// that the legend fits beside it.
void TrendsAndParameterDialog(const std::filesystem::path& folder) {
  LiveStation station("trends");
  Operator& op = station.Op();
  // Divisor 16: 768 samples across the graph, about four seconds at 200 Hz.
  op.Choose(kRefreshSpeed, QStringLiteral("16"));
  op.SetChecked(kAutoRange, true);
  station.Start({"--channels", "3", "--sensors", "5", "--rate", "200", "--wavelengths",
                 "1542000,1545000,1548000,1551000,1554000", "--drift-pm", "1200", "--drift-period",
                 "2.5", "--noise-pm", "8", "--seed", "3"});
  KeepRunning(4500ms);
  Save(&station.Dialog(), folder / "trends.png");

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
      Save(params, folder / "param-dialog.png");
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

// Spectra: the device in spectrum mode sends one channel per frame. Peaks
// lower and wider than the device's default, so that they fit the spectrum
// range the station starts with (0..4096 counts) and show their shape.
void Spectra(const std::filesystem::path& folder) {
  LiveStation station("spectra");
  station.Start({"--mode",          "spectrum", "--samples",        "2048", "--channels",    "4",
                 "--sensors",       "5",        "--baseline",       "400",  "--peak-height", "3000",
                 "--peak-width-pm", "300",      "--spectrum-noise", "40",   "--rate",        "40",
                 "--seed",          "5"});
  KeepRunning(3000ms);
  Save(&station.Dialog(), folder / "intensity.png");
}

}  // namespace

int TakeScreenshots(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path out = std::filesystem::absolute(folder);
  try {
    TrendsAndParameterDialog(out);
    Spectra(out);
  } catch (const StepFailed& e) {
    std::printf("FAIL screenshots: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace fbg::e2e
