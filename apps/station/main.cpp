// fbg-station: the monitoring station's window. Runs the main dialog modally;
// the process ends when the dialog closes.

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/tables.h"
#include "fbg_version.h"
#include "settings/working_folder.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/qt_translations.h"

namespace {

// For documentation pictures: FBG_SCREENSHOT=file.png makes the station save
// a picture of its window after FBG_SCREENSHOT_DELAY_MS (default below) and
// end without saving its options.
constexpr int kDefaultScreenshotDelayMs = 1500;

void PrintUsage() {
  std::puts(
      "Usage: fbg-station [OPTION]\n"
      "\n"
      "Monitoring station of a fibre-grating wavelength interrogator. Opens the\n"
      "station's window; settings are kept in config.ini in the current folder.\n"
      "\n"
      "Options:\n"
      "  -h, --help      show this help and exit\n"
      "  -V, --version   show the version and exit\n"
      "Qt's own options (-platform NAME, -display DISPLAY, ...) are accepted too.\n"
      "\n"
      "Environment:\n"
      "  FBG_SCREENSHOT=path.png     save a picture of the window and quit\n"
      "  FBG_SCREENSHOT_DELAY_MS=n   wait n ms before taking it (default 1500)");
}

void ArmScreenshot(fbg::ui::CCorvexDlg& dialog) {
  const char* path = std::getenv("FBG_SCREENSHOT");
  if (path == nullptr || *path == '\0') return;
  int delay = kDefaultScreenshotDelayMs;
  if (const char* d = std::getenv("FBG_SCREENSHOT_DELAY_MS")) delay = std::atoi(d);
  const QString file = QString::fromLocal8Bit(path);
  QTimer::singleShot(delay, &dialog, [&dialog, file] {
    if (!dialog.grab().save(file)) std::fprintf(stderr, "could not write %s\n", qPrintable(file));
    dialog.reject();
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Before QApplication, so that --help and --version work without a display
  // (help2man runs them at build time, scripts on servers too).
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintUsage();
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
      std::puts("fbg-station " FBG_VERSION);
      return 0;
    }
  }
  QApplication app(argc, argv);  // takes Qt's own options (-platform ...)
  fbg::ui::InstallQtChineseTranslations();  // without the package: English buttons
  QStringList rest = QCoreApplication::arguments();
  if (rest.size() == 2 && rest.at(1) == QStringLiteral("--")) rest.removeLast();
  if (rest.size() > 1) {
    std::fprintf(stderr, "fbg-station: unknown argument %s (try --help)\n", qPrintable(rest.at(1)));
    return 2;
  }
  // The installed icon and desktop entry (packaging/) share this name.
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("fbg-station")));
  QGuiApplication::setDesktopFileName(QStringLiteral("fbg-station"));
  // The desktop menu's entry sets the signal: work in the station's own data
  // folder rather than in the home folder the menu starts programs in.
  std::string folderError;
  if (!fbg::EnterMenuWorkingFolder(folderError)) {
    std::fprintf(stderr, "fbg-station: cannot use the data folder %s\n", folderError.c_str());
  }
  auto tables = std::make_unique<fbg::Tables>();
  fbg::ui::CCorvexDlg dialog(*tables);
  ArmScreenshot(dialog);
  dialog.exec();
  return 0;
}
