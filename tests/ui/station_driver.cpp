// A driver loaded into the unmodified fbg-station: Qt's application loads a
// library named "qttestability" when QT_LOAD_TESTABILITY=1 is set and calls
// its qt_testability_init() once the application exists. Ours waits for the
// station's window and starts a recording through its controls, as an
// operator would, so that tests can then end the real program from outside
// (a signal, the X server gone) and look at what it left on disk.
//
// Environment (all but FBG_DRIVE_READY optional):
//   FBG_DRIVE_READY=file    written once the recording runs ("recording") or
//                           could not be started ("failed")
//   FBG_DRIVE_RECORD=file   the recording's file (default rows.csv)
//   FBG_DRIVE_RATE=hz       the recording's rate (default 100)
//   FBG_DRIVE_BUFFERED=1    clears "数据立即写入文件" first
// The link is opened by the station itself ("AUTOSTART" in config.ini).

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTabBar>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

namespace {

// The controls' numbers, as the station's window carries them.
constexpr int kSaveFolder = 1004;
constexpr int kSaveData = 1028;
constexpr int kSaveFrequency = 1060;
constexpr int kWriteImmediately = 1068;
constexpr int kPanelTabs = 2006;  // the control panel's page tabs
constexpr int kLookAgainMs = 100;

QString Setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return QString::fromLocal8Bit(value != nullptr && *value != '\0' ? value : fallback);
}

QWidget* FindControl(int id) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    for (QWidget* w : top->findChildren<QWidget*>()) {
      if (w->property("controlId").toInt() == id && w->isVisible()) return w;
    }
  }
  return nullptr;
}

// The recording's controls are on a page of the control panel: its tabs are
// tried in turn, as an operator looks for them.
void ShowPageHolding(int id) {
  auto* tabs = qobject_cast<QTabBar*>(FindControl(kPanelTabs));
  for (int tab = 0; tabs != nullptr && tab < tabs->count() && FindControl(id) == nullptr; ++tab) {
    tabs->setCurrentIndex(tab);
  }
}

void Report(const char* state) {
  QFile ready(Setting("FBG_DRIVE_READY", "driver-ready.txt"));
  if (ready.open(QIODevice::WriteOnly)) ready.write(state);
}

void StartRecording() {
  ShowPageHolding(kSaveData);
  auto* saveData = qobject_cast<QAbstractButton*>(FindControl(kSaveData));
  auto* folder = qobject_cast<QLineEdit*>(FindControl(kSaveFolder));
  auto* rate = qobject_cast<QLineEdit*>(FindControl(kSaveFrequency));
  auto* immediately = qobject_cast<QAbstractButton*>(FindControl(kWriteImmediately));
  if (saveData == nullptr || folder == nullptr || rate == nullptr || immediately == nullptr) {
    QTimer::singleShot(kLookAgainMs, qApp, StartRecording);  // the window is not up yet
    return;
  }
  if (Setting("FBG_DRIVE_BUFFERED", "0") == QLatin1String("1") && immediately->isChecked()) {
    immediately->click();
  }
  rate->setText(Setting("FBG_DRIVE_RATE", "100"));
  folder->setText(Setting("FBG_DRIVE_RECORD", "rows.csv"));
  saveData->click();
  Report(saveData->isChecked() ? "recording" : "failed");
}

}  // namespace

extern "C" Q_DECL_EXPORT void qt_testability_init() {
  QTimer::singleShot(kLookAgainMs, qApp, StartRecording);
}
