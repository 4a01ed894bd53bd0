// The sensor parameter dialog with real widgets, real tables and a real
// config.ini in a temporary folder.

#include "ui/param_dialog/param_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/decode_context.h"
#include "core/message_sink.h"
#include "core/peak_assignment.h"
#include "core/tables.h"
#include "settings/config_keys.h"
#include "settings/ini_file.h"
#include "settings/value_format.h"
#include "tests/support/temp_dir.h"

using fbg::SensorIndex;
using fbg::ui::CKxParaConfig;

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Columns of the page, 1-based as the dialog addresses them.
enum Col { kA = 1, kB, kC, kWL0, kMinWL, kMaxWL, kModbusId, kTC, kTCH, kTCS };
constexpr int kFieldColumns[] = {kA, kB, kC, kWL0, kMinWL, kMaxWL, kTC, kTCH, kTCS};
constexpr int kChannels = fbg::kChannelCount;
constexpr int kSensors = fbg::kSensorsPerChannel;

// The settings section of a field column, in the order of the page.
std::string_view SectionOf(int col) {
  switch (col) {
    case kA:
      return fbg::config::kFUNA;
    case kB:
      return fbg::config::kFUNB;
    case kC:
      return fbg::config::kFUNC;
    case kWL0:
      return fbg::config::kWL0;
    case kMinWL:
      return fbg::config::kMinWL;
    case kMaxWL:
      return fbg::config::kMaxWL;
    case kTC:
      return fbg::config::kTC;
    case kTCH:
      return fbg::config::kTCH;
    case kTCS:
      return fbg::config::kTCS;
  }
  return {};
}

double Field(const fbg::SensorTable& t, int col, int slot) {
  switch (col) {
    case kA:
      return t.FUNA[slot].load(kRelaxed);
    case kB:
      return t.FUNB[slot].load(kRelaxed);
    case kC:
      return t.FUNC[slot].load(kRelaxed);
    case kWL0:
      return t.WL0[slot].load(kRelaxed);
    case kMinWL:
      return t.MinWL[slot].load(kRelaxed);
    case kMaxWL:
      return t.MaxWL[slot].load(kRelaxed);
    case kTC:
      return t.TC[slot].load(kRelaxed);
    case kTCH:
      return t.TCH[slot].load(kRelaxed);
    case kTCS:
      return t.TCS[slot].load(kRelaxed);
  }
  return 0;
}

void SetField(fbg::SensorTable& t, int col, int slot, double v) {
  const float f = static_cast<float>(v);
  switch (col) {
    case kA:
      t.FUNA[slot].store(f, kRelaxed);
      break;
    case kB:
      t.FUNB[slot].store(f, kRelaxed);
      break;
    case kC:
      t.FUNC[slot].store(f, kRelaxed);
      break;
    case kWL0:
      t.WL0[slot].store(f, kRelaxed);
      break;
    case kMinWL:
      t.MinWL[slot].store(f, kRelaxed);
      break;
    case kMaxWL:
      t.MaxWL[slot].store(f, kRelaxed);
      break;
    case kTC:
      t.TC[slot].store(f, kRelaxed);
      break;
    case kTCH:
      t.TCH[slot].store(static_cast<int32_t>(v), kRelaxed);
      break;
    case kTCS:
      t.TCS[slot].store(static_cast<int32_t>(v), kRelaxed);
      break;
  }
}

// Distinct, non-zero values for every field of every sensor.
void FillAllFields(fbg::SensorTable& t) {
  for (int slot = 0; slot < fbg::kSensorSlotCount; ++slot) {
    for (int col : kFieldColumns) SetField(t, col, slot, col == kWL0 ? 1540000 + slot : col + 1);
  }
}

QString ReadFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

}  // namespace

class ParamDialogTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<fbg::test::TempDir> dir_;
  std::unique_ptr<fbg::Tables> tables_;
  std::string path_;

  fbg::SensorTable& sensors() { return tables_->sensors; }

  std::unique_ptr<CKxParaConfig> OpenDialog() {
    auto dialog = std::make_unique<CKxParaConfig>(*tables_, path_);
    dialog->show();
    return dialog;
  }

  // The text stored in the file under the field's section for a sensor.
  std::optional<std::string> Stored(int col, int channel, int sensor) const {
    const fbg::IniFile ini = fbg::IniFile::Load(path_);
    const auto v = ini.Find(SectionOf(col), fbg::SensorKey(channel, sensor));
    if (!v) return std::nullopt;
    return std::string(*v);
  }

  // Nothing of channel in the file at all.
  bool ChannelAbsentFromFile(int channel) const {
    const fbg::IniFile ini = fbg::IniFile::Load(path_);
    for (int col : kFieldColumns) {
      for (int s = 0; s < kSensors; ++s) {
        if (ini.Find(SectionOf(col), fbg::SensorKey(channel, s))) return false;
      }
    }
    return true;
  }

 private slots:
  void initTestCase() {
    // Numbers must keep "." as the decimal point on a desktop whose locale
    // writes ",", so every case runs under such a locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // where installed
  }

  void init() {
    dir_ = std::make_unique<fbg::test::TempDir>();
    path_ = (*dir_ / "config.ini").string();
    tables_ = std::make_unique<fbg::Tables>();
  }

  void cleanup() {
    tables_.reset();
    dir_.reset();
  }

  // A value in the tables, the text the page shows for it, and what OK stores
  // back into the tables and writes into the file. Row 30 (the last sensor,
  // right half) so that the binding of the right half is covered as well.
  void fillAndCommitFormats_data() {
    QTest::addColumn<int>("col");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("written");
    QTest::newRow("A 0 shows empty") << int(kA) << 0.0 << "" << 0.0 << "0.000000";
    QTest::newRow("A signed decimal") << int(kA) << -1.25 << "-1.250000" << -1.25 << "-1.250000";
    QTest::newRow("B below six decimals") << int(kB) << 1e-7 << "0.000000" << 0.0 << "0.000000";
    QTest::newRow("C large") << int(kC) << 123456.5 << "123456.500000" << 123456.5
                             << "123456.500000";
    QTest::newRow("WL0 whole pm") << int(kWL0) << 1550012.7 << "1550012" << 1550012.0
                                  << "1550012.000000";
    QTest::newRow("WL0 beyond the long range")
        << int(kWL0) << 1e30 << "9223372036854775807" << 9223372036854775808.0
        << "9223372036854775808.000000";
    QTest::newRow("MinWL cut to 0 shows empty") << int(kMinWL) << 0.9 << "" << 0.0 << "0.000000";
    QTest::newRow("MaxWL negative cut toward 0")
        << int(kMaxWL) << -3.9 << "-3" << -3.0 << "-3.000000";
    QTest::newRow("TC") << int(kTC) << 0.5 << "0.500000" << 0.5 << "0.500000";
    QTest::newRow("TCH") << int(kTCH) << 3.0 << "3" << 3.0 << "3.000000";
    QTest::newRow("TCS 0 shows empty") << int(kTCS) << 0.0 << "" << 0.0 << "0.000000";
  }
  void fillAndCommitFormats() {
    QFETCH(int, col);
    QFETCH(double, value);
    QFETCH(QString, shown);
    QFETCH(double, stored);
    QFETCH(QString, written);
    const int slot = SensorIndex(0, kSensors - 1);
    SetField(sensors(), col, slot, value);

    auto dialog = OpenDialog();
    QCOMPARE(dialog->FieldEdit(kSensors, col)->text(), shown);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);

    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(Field(sensors(), col, slot), stored);
    QCOMPARE(Stored(col, 0, kSensors - 1), std::optional<std::string>(written.toStdString()));
  }

  // Text typed (through the fields' key filters) or pasted into a field, what
  // the field then holds, and what OK stores and writes. Rows 21..40 take
  // signed decimals in A, B and C like rows 1..20.
  void typedInput_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("held");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("written");
    QTest::newRow("row 1 A signed") << 1 << int(kA) << ""
                                    << "-1.5" << false << "-1.5" << -1.5 << "-1.500000";
    QTest::newRow("row 20 B point first") << 20 << int(kB) << ""
                                          << "-.25" << false << "-.25" << -0.25 << "-0.250000";
    QTest::newRow("row 21 A signed") << 21 << int(kA) << ""
                                     << "-1.5" << false << "-1.5" << -1.5 << "-1.500000";
    QTest::newRow("row 26 B fraction") << 26 << int(kB) << ""
                                       << "0.75" << false << "0.75" << 0.75 << "0.750000";
    QTest::newRow("row 30 C signed") << 30 << int(kC) << ""
                                     << "-0.125" << false << "-0.125" << -0.125 << "-0.125000";
    QTest::newRow("row 25 TC") << 25 << int(kTC) << ""
                               << "-2.5" << false << "-2.5" << -2.5 << "-2.500000";
    QTest::newRow("TCH 2.9 cut to 2") << 3 << int(kTCH) << ""
                                      << "2.9" << false << "2.9" << 2.0 << "2.000000";
    QTest::newRow("TCS -1.5 cut toward 0") << 4 << int(kTCS) << ""
                                           << "-1.5" << false << "-1.5" << -1.0 << "-1.000000";
    QTest::newRow("WL0 digits only") << 5 << int(kWL0) << ""
                                     << "-1550.5" << false << "15505" << 15505.0 << "15505.000000";
    QTest::newRow("MaxWL digits only") << 22 << int(kMaxWL) << ""
                                       << "1.5e3" << false << "153" << 153.0 << "153.000000";
    QTest::newRow("letters refused") << 6 << int(kA) << ""
                                     << "a1b,2" << false << "12" << 12.0 << "12.000000";
    QTest::newRow("pasted non-number stores 0") << 7 << int(kB) << ""
                                                << "abc" << true << "abc" << 0.0 << "0.000000";
    QTest::newRow("pasted leading number") << 8 << int(kC) << ""
                                           << " 12.5kg" << true << " 12.5kg" << 12.5 << "12.500000";
    QTest::newRow("negative from the file stays editable")
        << 10 << int(kMaxWL) << "-3"
        << "5" << false << "-35" << -35.0 << "-35.000000";
    QTest::newRow("pasted huge TCH saturates")
        << 11 << int(kTCH) << ""
        << "1e20" << true << "1e20" << 2147483647.0 << "2147483647.000000";
    QTest::newRow("pasted nan TCS stores 0") << 12 << int(kTCS) << ""
                                             << "nan" << true << "nan" << 0.0 << "0.000000";
    QTest::newRow("pasted comma decimal") << 9 << int(kTC) << ""
                                          << "1,5" << true << "1,5" << 1.0 << "1.000000";
  }
  void typedInput() {
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(QString, initial);
    QFETCH(QString, input);
    QFETCH(bool, pasted);
    QFETCH(QString, held);
    QFETCH(double, stored);
    QFETCH(QString, written);

    auto dialog = OpenDialog();
    QLineEdit* edit = dialog->FieldEdit(row, col);
    edit->setText(initial);
    if (pasted) {
      edit->setText(input);
    } else {
      QTest::keyClicks(edit, input);
    }
    QCOMPARE(edit->text(), held);
    QTest::keyClick(edit, Qt::Key_Return);  // Enter means OK

    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(Field(sensors(), col, SensorIndex(0, row - 1)), stored);
    QCOMPARE(Stored(col, 0, row - 1), std::optional<std::string>(written.toStdString()));
  }

  // A commit writes the nine fields of all 30 sensors of the channel, nothing
  // checked: a minimum above the maximum stays as typed, and the edited
  // parameters are those the next peak is converted with.
  void commitReachesFileAndReadings() {
    auto dialog = OpenDialog();
    QTest::keyClicks(dialog->FieldEdit(1, kB), "2");
    QTest::keyClicks(dialog->FieldEdit(1, kC), "1");
    QTest::keyClicks(dialog->FieldEdit(1, kWL0), "1550000");
    QTest::keyClicks(dialog->FieldEdit(1, kMinWL), "1552000");
    QTest::keyClicks(dialog->FieldEdit(1, kMaxWL), "1548000");
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);

    QCOMPARE(sensors().MinWL[0].load(), 1552000.0f);
    QCOMPARE(sensors().MaxWL[0].load(), 1548000.0f);
    QCOMPARE(Stored(kMinWL, 0, 0), std::optional<std::string>("1552000.000000"));
    QCOMPARE(Stored(kMaxWL, 0, 0), std::optional<std::string>("1548000.000000"));
    for (int col : kFieldColumns) {
      for (int s = 0; s < kSensors; ++s) QVERIFY(Stored(col, 0, s).has_value());
    }
    QVERIFY(ChannelAbsentFromFile(1));

    fbg::NullMessageSink sink;
    const fbg::DecodeContext ctx{*tables_, sink};
    fbg::AssignPeak(ctx, 0, 0, 1550010.0f);
    QCOMPARE(sensors().SensorValue[0].load(), 2.0f * 10.0f + 1.0f);
  }

  // Every way of closing: OK and Enter commit the page, the others leave the
  // tables and the file as they were.
  void closing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("commits");
    QTest::newRow("OK") << "ok" << true;
    QTest::newRow("Enter") << "enter" << true;
    QTest::newRow("Cancel") << "cancel" << false;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("close box") << "close" << false;
  }
  void closing() {
    QFETCH(QString, how);
    QFETCH(bool, commits);
    sensors().FUNA[0].store(4.0f);

    auto dialog = OpenDialog();
    QLineEdit* edit = dialog->FieldEdit(1, kA);
    edit->selectAll();
    QTest::keyClicks(edit, "9");
    if (how == "ok") QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    if (how == "enter") QTest::keyClick(edit, Qt::Key_Enter);
    if (how == "cancel") QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    if (how == "escape") QTest::keyClick(edit, Qt::Key_Escape);
    if (how == "close") dialog->close();

    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(commits ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(sensors().FUNA[0].load(), commits ? 9.0f : 4.0f);
    QCOMPARE(QFile::exists(QString::fromStdString(path_)), commits);
  }

  // Leaving a page commits it; Cancel then puts back what the tables and the
  // file held when the dialog opened (here: no file at all).
  void switchThenCancelPutsBackWhatWasThere() {
    sensors().FUNA[SensorIndex(1, 0)].store(7.0f);

    auto dialog = OpenDialog();
    QTest::keyClicks(dialog->FieldEdit(1, kA), "1.5");
    QTest::keyClicks(dialog->FieldEdit(2, kTCH), "3");
    dialog->ChannelList()->setCurrentIndex(1);

    QCOMPARE(dialog->PageChannel(), 1);
    QCOMPARE(dialog->FieldEdit(1, kA)->text(), QString("7.000000"));
    QCOMPARE(sensors().FUNA[0].load(), 1.5f);
    QCOMPARE(Stored(kA, 0, 0), std::optional<std::string>("1.500000"));

    QTest::keyClicks(dialog->FieldEdit(1, kB), "9");
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);

    QCOMPARE(sensors().FUNA[0].load(), 0.0f);
    QCOMPARE(sensors().TCH[1].load(), 0);
    QCOMPARE(sensors().FUNA[SensorIndex(1, 0)].load(), 7.0f);
    QCOMPARE(sensors().FUNB[SensorIndex(1, 0)].load(), 0.0f);
    QVERIFY(!QFile::exists(QString::fromStdString(path_)));
  }

  // Answers the question box the next click raises: Yes by a click on its
  // button, No by Escape.
  static void AnswerNextQuestion(bool yes) {
    QTimer::singleShot(0, [yes] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box != nullptr);
      QCOMPARE(box->text(), QString::fromUtf8("清空所有通道的传感器参数?"));
      if (yes) {
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
      } else {
        QTest::keyClick(box, Qt::Key_Escape);
      }
    });
  }

  // The clear asks first. Agreed, it reaches all 32 channels at once, in the
  // tables and the file (8,640 values, WL0 kept); Cancel then puts back every
  // value and the file as they were at the opening.
  void clearAsksFirstAndCancelPutsEverythingBack() {
    FillAllFields(sensors());
    {
      auto first = OpenDialog();
      QTest::mouseClick(first->OkButton(), Qt::LeftButton);  // channel 1 into the file
    }
    const QString fileAtOpen = ReadFile(path_);
    auto dialog = OpenDialog();
    dialog->ChannelList()->setCurrentIndex(4);
    QTest::keyClicks(dialog->FieldEdit(3, kB), "5");  // not committed

    AnswerNextQuestion(false);
    QTest::mouseClick(dialog->ClearButton(), Qt::LeftButton);
    QVERIFY(Field(sensors(), kA, SensorIndex(4, 2)) != 0.0);

    AnswerNextQuestion(true);
    QTest::mouseClick(dialog->ClearButton(), Qt::LeftButton);
    // The page is refilled from the cleared tables.
    QCOMPARE(dialog->FieldEdit(3, kB)->text(), QString());
    QCOMPARE(dialog->FieldEdit(3, kA)->text(), QString());
    QCOMPARE(dialog->FieldEdit(3, kWL0)->text(), QString::number(1540000 + SensorIndex(4, 2)));

    const fbg::IniFile ini = fbg::IniFile::Load(path_);
    int written = 0;
    for (int c = 0; c < kChannels; ++c) {
      for (int s = 0; s < kSensors; ++s) {
        const int slot = SensorIndex(c, s);
        const double wl0 = 1540000 + slot;
        for (int col : kFieldColumns) {
          const double expected = col == kWL0 ? wl0 : 0.0;
          QCOMPARE(Field(sensors(), col, slot), expected);
          const auto text = ini.Find(SectionOf(col), fbg::SensorKey(c, s));
          QVERIFY2(text, fbg::SensorKey(c, s).c_str());
          QCOMPARE(std::string(*text), fbg::FormatConfigFloat(expected));
          ++written;
        }
      }
    }
    QCOMPARE(written, 8640);

    QTest::keyClick(dialog->FieldEdit(3, kB), Qt::Key_Escape);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    fbg::SensorTable expected;
    FillAllFields(expected);
    for (int slot = 0; slot < kChannels * kSensors; ++slot) {
      for (int col : kFieldColumns)
        QCOMPARE(Field(sensors(), col, slot), Field(expected, col, slot));
    }
    QCOMPARE(ReadFile(path_), fileAtOpen);
  }

  // Text typed into a ModbusID field reaches neither the tables nor the file.
  void modbusIdNeverStored() {
    auto dialog = OpenDialog();
    QTest::keyClicks(dialog->FieldEdit(1, kModbusId), "4242");
    QTest::keyClicks(dialog->FieldEdit(21, kModbusId), "4242");
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);

    QVERIFY(QFile::exists(QString::fromStdString(path_)));
    QVERIFY(!ReadFile(path_).contains("4242"));
    for (int slot = 0; slot < fbg::kSensorSlotCount; ++slot) {
      for (int col : kFieldColumns) QCOMPARE(Field(sensors(), col, slot), 0.0);
    }
  }

  // Channels 25..32 can be chosen like the others; the page of channel 32
  // shows and commits the last sensors of the tables.
  void everyChannelCanBeChosen() {
    sensors().FUNA[SensorIndex(31, 29)].store(3.5f);
    auto dialog = OpenDialog();
    QComboBox* list = dialog->ChannelList();
    QCOMPARE(list->property("controlId").toInt(), 1021);
    QCOMPARE(list->count(), kChannels);
    for (int i = 0; i < kChannels; ++i) QCOMPARE(list->itemText(i), QString::number(i + 1));

    list->setCurrentIndex(kChannels - 1);
    QCOMPARE(dialog->FieldEdit(kSensors, kA)->text(), QString("3.500000"));
    QTest::keyClicks(dialog->FieldEdit(kSensors, kB), "-2");
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);

    QCOMPARE(sensors().FUNB[fbg::kSensorSlotCount - 1].load(), -2.0f);
    QCOMPARE(Stored(kB, 31, 29), std::optional<std::string>("-2.000000"));
    QCOMPARE(Stored(kA, 31, 29), std::optional<std::string>("3.500000"));
  }

  // Rows 31..40 would address sensors 1..10 of the next channel: they are
  // disabled, stay empty, and whatever they hold is never committed.
  void rowsBeyondThirtyNeverReadOrWritten() {
    FillAllFields(sensors());
    auto dialog = OpenDialog();
    for (int row = kSensors + 1; row <= 40; ++row) {
      for (int col = 1; col <= 10; ++col) {
        QLineEdit* edit = dialog->FieldEdit(row, col);
        QVERIFY(!edit->isEnabled());
        QCOMPARE(edit->text(), QString());
      }
    }
    for (int row = 1; row <= kSensors; ++row) QVERIFY(dialog->FieldEdit(row, kA)->isEnabled());

    dialog->FieldEdit(kSensors + 1, kA)->setText("99");
    dialog->FieldEdit(40, kWL0)->setText("1");
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);

    QCOMPARE(sensors().FUNA[SensorIndex(1, 0)].load(), float(kA + 1));
    QCOMPARE(sensors().WL0[SensorIndex(1, 9)].load(), float(1540000 + SensorIndex(1, 9)));
    QVERIFY(ChannelAbsentFromFile(1));
  }

  // A config.ini that cannot be written: the tables still take the values,
  // the operator is told, and OK does not close as if all were saved.
  void unwritableFileIsReported() {
    std::filesystem::create_directory(path_);  // a folder named config.ini
    auto dialog = OpenDialog();
    QVERIFY(!dialog->SaveNotice()->isVisible());

    QTest::keyClicks(dialog->FieldEdit(1, kA), "2");
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->SaveNotice()->isVisible());
    QCOMPARE(dialog->SaveNotice()->text(), QString("配置文件无法写入."));
    QCOMPARE(sensors().FUNA[0].load(), 2.0f);

    std::filesystem::remove(path_);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(Stored(kA, 0, 0), std::optional<std::string>("2.000000"));
  }

  // The entry point the main dialog uses: a modal run that Escape ends.
  void modalRunEndsOnEscape() {
    sensors().TC[0].store(0.25f);
    CKxParaConfig dialog(*tables_, path_);
    QTimer::singleShot(0, &dialog, [&dialog] {
      QCOMPARE(dialog.FieldEdit(1, kTC)->text(), QString("0.250000"));
      QTest::keyClick(dialog.FieldEdit(1, kTC), Qt::Key_Escape);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
  }
};

QTEST_MAIN(ParamDialogTest)
#include "param_dialog_test.moc"
