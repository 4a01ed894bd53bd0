// The parameter dialog as the station runs it: opened modally from the main
// window's button 1029, writing into the config.ini of the current folder,
// and the next peak converted with the edited parameters.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "core/decode_context.h"
#include "core/message_sink.h"
#include "core/peak_assignment.h"
#include "core/tables.h"
#include "settings/config_access.h"
#include "tests/support/temp_dir.h"
#include "ui/main_dialog/corvex_dlg.h"
#include "ui/main_dialog/find_control.h"
#include "ui/param_dialog/param_dialog.h"

namespace {
// Control id that FindControlAs uses to find the main window's push button that opens the
// parameter dialog.
constexpr int kSensorConfigButton = 1029;
// Column indexes passed to FieldEdit: B goes in kColB and C in kColC, and the test reads B back
// from config.ini under the key "FUNB".
constexpr int kColB = 2;
constexpr int kColC = 3;
constexpr int kColWL0 = 4;

// The station finds config.ini in the current folder.
class InFolder {
 public:
  // Keeps the old working folder so the destructor can return to it, because the station reads and
  // writes config.ini relative to the current folder.
  explicit InFolder(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InFolder() { std::filesystem::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path previous_;
};
}  // namespace

class StationParamTest : public QObject {
  Q_OBJECT

 private slots:
  void openedFromButton1029() {
    fbg::test::TempDir dir;
    auto tables = std::make_unique<fbg::Tables>();
    {
      // Scoped so the folder is restored and the station destroyed before config.ini is read back
      // by its full path.
      InFolder inDir(dir.path());
      fbg::ui::CCorvexDlg station(*tables);
      station.show();
      auto* button = fbg::ui::FindControlAs<QPushButton>(&station, kSensorConfigButton);
      QVERIFY(button != nullptr);

      bool seen = false;
      // A zero-delay timer is queued before the click, so it fires inside the modal event loop
      // that the click starts. If no modal dialog is up by then, the lambda returns, seen stays
      // false and QVERIFY fails.
      QTimer::singleShot(0, &station, [&seen] {
        auto* dialog = qobject_cast<fbg::ui::CKxParaConfig*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        seen = true;
        // Row 1 gets B=2, C=1 and WL0=1550000. These are the values checked below.
        QTest::keyClicks(dialog->FieldEdit(1, kColB), "2");
        QTest::keyClicks(dialog->FieldEdit(1, kColC), "1");
        QTest::keyClicks(dialog->FieldEdit(1, kColWL0), "1550000");
        // Clicking OK ends the modal run, and the checks below expect the values to be stored in
        // config.ini by then.
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
      });
      QTest::mouseClick(button, Qt::LeftButton);  // returns when the modal run ends
      QVERIFY(seen);
      station.reject();
    }

    const std::string config = (dir.path() / "config.ini").string();
    // The default of -1 comes back when the key is missing, so a write that did not happen shows
    // as -1 instead of 0.
    QCOMPARE(fbg::ReadSensorConfig(config, "FUNB", 0, 0, -1.0f), 2.0f);
    QCOMPARE(fbg::ReadSensorConfig(config, "WL0", 0, 0, -1.0f), 1550000.0f);

    fbg::NullMessageSink sink;
    // A peak at 1550010 on channel 0, sensor 0 lies 10 above WL0. With B=2 and C=1 the expected
    // value is 2*10+1 = 21.
    fbg::AssignPeak(fbg::DecodeContext{*tables, sink}, 0, 0, 1550010.0f);
    QCOMPARE(tables->sensors.SensorValue[0].load(), 2.0f * 10.0f + 1.0f);
  }
};

QTEST_MAIN(StationParamTest)
#include "station_param_test.moc"
