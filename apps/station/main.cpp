// fbg-station: the monitoring station's window. Runs the main dialog modally;
// the process ends when the dialog closes, or when a signal or the loss of the
// display closes it as its close box would.

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/station/exit_guard.h"
#include "apps/station/open_files.h"
#include "apps/station/shutdown_signals.h"
#include "cli/command_line.h"
#include "core/result.h"
#include "core/tables.h"
#include "review/recording_reader.h"
#include "settings/config_access.h"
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
      "Usage: fbg-station [OPTION] [--open FILE...]\n"
      "\n"
      "Monitoring station of a fibre-grating wavelength interrogator. Opens the\n"
      "station's window; settings are kept in config.ini in the current folder.\n"
      "\n"
      "Options:\n"
      "  -h, --help         show this help and exit\n"
      "  -V, --version      show the version and exit\n"
      "      --lang=zh|en   the window's language, Chinese or English; without it\n"
      "                     the choice saved in the window, else the desktop's\n"
      "                     locale (LC_ALL, LC_MESSAGES, LANG): Chinese for zh*,\n"
      "                     English for any other\n"
      "      --open FILE...\n"
      "                     show the recording FILE (.csv, .csv.zst, .csv.gz, with\n"
      "                     its rotated files) in the graph instead of the live\n"
      "                     view; further FILEs must be of the same run. The link,\n"
      "                     recording and publishing work as usual underneath\n"
      "Qt's own options (-platform NAME, -display DISPLAY, ...) are accepted too.\n"
      "\n"
      "SIGTERM, SIGHUP, SIGINT and the loss of the display close the window as its\n"
      "close box does: the settings are saved and a recording is written out.\n"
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

constexpr int kExitBadArguments = 2;

enum OptionId { kLang, kOpen };
constexpr fbg::cli::OptionDef kOptions[] = {{"lang", true, kLang}, {"open", true, kOpen}};

}  // namespace

int main(int argc, char** argv) {
  // Before QApplication, so that --help and --version work without a display
  // (help2man runs them at build time, scripts on servers too). Our options
  // go to the programs' shared parser; everything else, Qt's own options
  // (-platform NAME, -style S, ...) included, passes through to QApplication.
  const fbg::cli::ArgumentSplit split = fbg::cli::SplitOwnArguments(argc, argv, kOptions);
  std::optional<fbg::ui::Language> forcedLanguage;
  std::vector<std::string> openFiles;
  const auto handle = [&forcedLanguage, &openFiles](int id, std::string_view value) -> fbg::Status {
    if (id == kOpen) {
      if (value.empty()) return fbg::Fail("--open: missing file name");
      openFiles.emplace_back(value);
      return fbg::Done();
    }
    forcedLanguage = fbg::ui::ParseLanguage(value);
    if (!forcedLanguage) {
      return fbg::Fail("unknown language '" + std::string(value) + "' for --lang: zh or en");
    }
    return fbg::Done();
  };
  const fbg::Result<fbg::cli::CliStatus> parsed = fbg::cli::ParseCommandLine(
      static_cast<int>(split.ours.size()), split.ours.data(), kOptions, handle);
  if (!parsed) {
    std::fprintf(stderr, "fbg-station: %s\n", parsed.Reason().c_str());
    return kExitBadArguments;
  }
  switch (*parsed) {
    case fbg::cli::CliStatus::Help:
      PrintUsage();
      return 0;
    case fbg::cli::CliStatus::Version:
      std::fputs(fbg::cli::VersionText("fbg-station").c_str(), stdout);
      return 0;
    case fbg::cli::CliStatus::Run:
      break;
  }
  // QApplication takes argv's own strings and may reorder the pointers.
  std::vector<char*> qtArgs;
  for (const char* arg : split.others) qtArgs.push_back(const_cast<char*>(arg));
  int qtArgc = static_cast<int>(qtArgs.size());
  qtArgs.push_back(nullptr);
  QApplication app(qtArgc, qtArgs.data());  // takes Qt's own options (-platform ...)
  QStringList rest = QCoreApplication::arguments();
  rest.removeFirst();
  // "--open a.csv b.csv": the names after the first are left to Qt, which
  // keeps what it does not know; after "--" every argument is a file.
  bool filesOnly = false;
  for (const QString& arg : rest) {
    if (!filesOnly && arg == QStringLiteral("--")) {
      filesOnly = true;
      continue;
    }
    if (openFiles.empty() || (!filesOnly && arg.startsWith(QLatin1Char('-')))) {
      std::fprintf(stderr, "fbg-station: unknown argument %s (try --help)\n", qPrintable(arg));
      return kExitBadArguments;
    }
    openFiles.push_back(arg.toStdString());
  }
  std::unique_ptr<fbg::review::RecordingReader> recording;
  if (!openFiles.empty()) {
    const fbg::Result<std::string> first = fbg::station::RunToOpen(openFiles);
    auto opened =
        first ? fbg::review::RecordingReader::Open(*first)
              : fbg::Result<std::unique_ptr<fbg::review::RecordingReader>>(first.GetProblem());
    if (!opened) {
      std::fprintf(stderr, "fbg-station: %s\n", opened.Reason().c_str());
      return kExitBadArguments;
    }
    recording = std::move(*opened);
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
  // The language is settled before any window exists: captions are set once.
  const fbg::ui::Language language = fbg::ui::StartLanguage(forcedLanguage, fbg::ConfigPath());
  if (!fbg::ui::InstallTranslations(language, &app) && language == fbg::ui::Language::English) {
    std::fprintf(stderr, "fbg-station: the English catalogue is missing from the program\n");
  }
  auto tables = std::make_unique<fbg::Tables>();
  fbg::ui::CCorvexDlg dialog(*tables);
  if (recording) dialog.ShowOpenedRecording(std::move(recording), true);
  ArmScreenshot(dialog);
  // A logout, a shutdown, a closed terminal or Ctrl+C: the window closes as
  // by its close box (a buffered recording holds rows no file has yet).
  fbg::station::ShutdownSignals shutdownSignals([&dialog](int signal) {
    dialog.CloseUnattended(fbg::station::SignalName(signal));
    dialog.reject();
    QCoreApplication::exit(0);  // also ends a message box that was open
  });
  // The X server gone: Qt ends the process from within the event loop.
  fbg::station::ExitGuard displayLoss(
      [&dialog] { dialog.CloseUnattended("the display was lost"); });
  dialog.exec();
  return 0;
}
