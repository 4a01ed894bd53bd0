// Limit alarms in the window: the device simulator sends over UDP, the
// settings hold a warning for one sensor and an alarm for another; the
// status row counts them in red, the list colours them, the run's alarm log
// appears in the working folder, the record dialog lists and acknowledges
// them; the limits dialog writes once on OK and nothing on Cancel; while
// "发布到MQTT" is on, the events, the jumps and the retained list of raised
// levels reach a real mosquitto broker.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/thread_name.h"
#include "monitor/alarm_limits.h"
#include "settings/config_batch.h"
#include "settings/mqtt_settings.h"
#include "tests/support/free_udp_port.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/thread_names.h"
#include "tests/ui/dialog_fixture.h"
#include "tools/fbg_sim/simulator.h"
#include "ui/list/cell_alarm.h"
#include "ui/list/readings_list.h"
#include "ui/main_dialog/alarm_limits_dialog.h"
#include "ui/main_dialog/alarm_record_dialog.h"
#include "ui/main_dialog/control_ids.h"

namespace fbg::test {
namespace {

using namespace ui::ids;
namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST_F(DialogTest, RaisedLevelsAreCountedColouredLoggedAndAcknowledged) {
  // Sensor 2 of channel 1 at 1,530,000 pm warns above 1,531,000 (it jumps
  // 2,000 pm at frame 40); sensor 3 at 1,540,000 pm alarms above 1,539,000.
  WriteConfig(
      "[ALARMHI]\nCH1_S2=1531000\n[ALARMHIHI]\nCH1_S3=1539000\n"
      "[ALARMQTY]\nCH1_S2=1\nCH1_S3=1\n");
  StartDialog();
  auto* count = dialog->findChild<QLabel*>(QStringLiteral("alarmCount"));
  ASSERT_NE(count, nullptr);
  EXPECT_FALSE(count->isVisible());
  Click(kUdpRadio);
  const auto port = static_cast<uint16_t>(FreeUdpPort());
  Control<QLineEdit>(kReceivePort)->setText(QString::number(port));
  Click(kOpenClose);
  ASSERT_TRUE(WaitFor([&] { return dialog->Link().Phase() == LinkPhase::Open; }));

  sim::SimOptions options;
  options.channels = 1;
  options.sensorsPerChannel.assign(1, 3);
  options.baseWavelengthsPm = {1520000.0, 1530000.0, 1540000.0};
  options.driftPm = 0.0;
  options.jumps.push_back({0, 1, 40, 2000.0});
  options.udp = true;
  options.udpPort = port;
  options.frames = 200;
  options.rateHz = 200.0;
  options.quiet = true;
  int simResult = -1;
  std::thread simulator([&] { simResult = sim::RunSimulator(options); });
  const bool counted = WaitFor([&] { return count->isVisible(); }, 10000);
  simulator.join();
  ASSERT_EQ(simResult, 0);
  ASSERT_TRUE(counted);
  ASSERT_TRUE(WaitFor([&] { return count->text() == QString::fromUtf8("报警: 2"); }));
  EXPECT_EQ(count->palette().color(QPalette::WindowText).rgb() | 0xFF000000u, 0xFFC62828u);

  // Compact layout: row = sensor, column = channel + 1.
  auto* list = Control<ui::ReadingsList>(kReadingsList);
  ASSERT_TRUE(list->IsCompact());
  HandleMessages();
  const QImage shot = list->viewport()->grab().toImage();
  const auto background = [&](int row, int column) {
    const QRect r = list->visualRect(list->model()->index(row, column));
    return shot.pixel(r.left() + 2, r.top() + 2) | 0xFF000000u;
  };
  EXPECT_EQ(background(1, 1), ui::kWarningBackground);
  EXPECT_EQ(background(2, 1), ui::kAlarmBackground);
  EXPECT_NE(background(0, 1), ui::kWarningBackground);
  EXPECT_NE(background(0, 1), ui::kAlarmBackground);

  // The run's log, in the working folder.
  fs::path log;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("ALARMLOG") && name.ends_with(".csv") && name.size() == 26) log = e.path();
  }
  ASSERT_FALSE(log.empty());
  const std::string text = ReadAll(log);
  EXPECT_EQ(text.rfind("time,channel,sensor,level,state,value,limit\n", 0), 0u) << text;
  EXPECT_NE(text.find(",1,2,HI,raised,"), std::string::npos) << text;
  EXPECT_NE(text.find(",1,3,HIHI,raised,"), std::string::npos) << text;

  // The record: both raised, acknowledged, still raised.
  dialog->findChild<QPushButton*>(QStringLiteral("alarmRecord"))->click();
  auto* record = dialog->findChild<ui::AlarmRecordDialog*>();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->ActiveList()->rowCount(), 2);
  EXPECT_EQ(record->EventList()->rowCount(), 2);
  ASSERT_TRUE(record->AcknowledgeButton()->isEnabled());
  record->AcknowledgeButton()->click();
  EXPECT_FALSE(record->AcknowledgeButton()->isEnabled());
  EXPECT_EQ(record->ActiveList()->rowCount(), 2);
  EXPECT_EQ(record->EventList()->item(0, 7)->text(), QString::fromUtf8("是"));
  record->close();
  HandleMessages();
  EXPECT_EQ(count->text(), QString::fromUtf8("报警: 2"));
  Click(kOpenClose);
}

// One run of the simulator: channel 1 with three sensors; sensor 2 jumps
// 2,000 pm at frame 40 (past its warning limit), sensor 3 stays past its
// alarm limit throughout.
int RunExcursion(uint16_t port) {
  sim::SimOptions options;
  options.channels = 1;
  options.sensorsPerChannel.assign(1, 3);
  options.baseWavelengthsPm = {1520000.0, 1530000.0, 1540000.0};
  options.driftPm = 0.0;
  options.jumps.push_back({0, 1, 40, 2000.0});
  options.udp = true;
  options.udpPort = port;
  options.frames = 100;
  options.rateHz = 200.0;
  options.quiet = true;
  return sim::RunSimulator(options);
}

// "level/state" of sensor 2's messages on PREFIX/alarms, in arrival order.
std::vector<std::string> SensorTwoEvents(const std::vector<MqttSubscriber::Message>& messages) {
  std::vector<std::string> out;
  for (const auto& m : messages) {
    if (m.topic != "test/window/alarms" || m.payload.find(R"("ch":1,"s":2,)") == std::string::npos)
      continue;
    const auto field = [&](const std::string& name) {
      const size_t at = m.payload.find("\"" + name + "\":\"") + name.size() + 4;
      return m.payload.substr(at, m.payload.find('"', at) - at);
    };
    out.push_back(field("level") + "/" + field("state"));
  }
  return out;
}

// Levels raised before the publishing starts are on the retained state at
// once; while it runs every event and jump goes to PREFIX/alarms in order;
// once it is off nothing more is sent.
TEST_F(DialogTest, PublishingSendsTheAlarmEventsJumpsAndRetainedState) {
  if (!MosquittoInstalled()) GTEST_SKIP() << "mosquitto is not installed";
  MosquittoBroker broker;
  ASSERT_TRUE(broker.Start());
  WriteConfig(
      "[ALARMHI]\nCH1_S2=1531000\n[ALARMHIHI]\nCH1_S3=1539000\n"
      "[ALARMQTY]\nCH1_S2=1\nCH1_S3=1\n");
  MqttSettings settings;
  settings.broker = broker.Url();
  settings.topicPrefix = "test/window";
  ASSERT_TRUE(SaveMqttSettings(ConfigFile().string(), settings));
  StartDialog();
  Control<QLineEdit>(kJumpThreshold)->setText("1000");
  Click(kJumpMonitor);
  ASSERT_TRUE(Checked(kJumpMonitor));
  Click(kUdpRadio);
  const auto port = static_cast<uint16_t>(FreeUdpPort());
  Control<QLineEdit>(kReceivePort)->setText(QString::number(port));
  Click(kOpenClose);
  ASSERT_TRUE(WaitFor([&] { return dialog->Link().Phase() == LinkPhase::Open; }));
  auto* count = dialog->findChild<QLabel*>(QStringLiteral("alarmCount"));
  ASSERT_NE(count, nullptr);

  // Raised while not publishing: nothing is sent.
  ASSERT_EQ(RunExcursion(port), 0);
  ASSERT_TRUE(WaitFor([&] { return count->text() == QString::fromUtf8("报警: 2"); }));
  MqttSubscriber subscriber;
  ASSERT_TRUE(subscriber.Connect(broker.port(), "test/window/#"));

  auto* publish = dialog->findChild<QCheckBox*>(QStringLiteral("publish"));
  ASSERT_NE(publish, nullptr);
  publish->click();
  ASSERT_TRUE(publish->isChecked()) << prompts.messages.join(" ").toStdString();
  const auto lastState = [&] {
    std::string state;
    for (const auto& m : subscriber.Messages()) {
      if (m.topic == "test/window/alarm-state") state = m.payload;
    }
    return state;
  };
  const auto raisedBoth = [](const std::string& state) {
    return state.find(R"({"ch":1,"s":2,"level":"HI",)") != std::string::npos &&
           state.find(R"({"ch":1,"s":3,"level":"HIHI",)") != std::string::npos;
  };
  EXPECT_TRUE(WaitFor([&] { return raisedBoth(lastState()); }, 10000)) << lastState();
  EXPECT_TRUE(SensorTwoEvents(subscriber.Messages()).empty());

  // A second excursion: sensor 2 falls back (a jump, HI cleared), then jumps
  // past its limit again.
  ASSERT_EQ(RunExcursion(port), 0);
  const std::vector<std::string> expected = {"JUMP/event", "HI/cleared", "JUMP/event", "HI/raised"};
  EXPECT_TRUE(WaitFor([&] { return SensorTwoEvents(subscriber.Messages()).size() >= 4; }, 10000));
  HandleMessages();
  EXPECT_EQ(SensorTwoEvents(subscriber.Messages()), expected);
  EXPECT_TRUE(raisedBoth(lastState())) << lastState();

  // Off: the next excursion stays in the window.
  publish->click();
  ASSERT_FALSE(publish->isChecked());
  ASSERT_TRUE(WaitFor([] { return !ThreadNamed(kPublisherThreadName); }, 15000));
  // Of the alarm topics: the readings and the "offline" of the stop may
  // still be on their way.
  const auto alarmMessages = [&] {
    const auto messages = subscriber.Messages();
    return std::count_if(messages.begin(), messages.end(), [](const auto& m) {
      return m.topic == "test/window/alarms" || m.topic == "test/window/alarm-state";
    });
  };
  const auto before = alarmMessages();
  ASSERT_EQ(RunExcursion(port), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(SensorTwoEvents(subscriber.Messages()), expected);
  EXPECT_EQ(alarmMessages(), before);
  Click(kOpenClose);
}

TEST_F(DialogTest, AlarmLimitsDialogWritesOnceOnOkAndNothingOnCancel) {
  WriteConfig("[FUNB]\nCH1_S1=1.0\n");
  const std::string before = ReadAll(ConfigFile());
  const std::string path = ConfigFile().string();
  AlarmLimits none;
  {
    ui::AlarmLimitsDialog cancelled(none, path);
    cancelled.Grid()->item(0, ui::AlarmLimitsDialog::kHi)->setText(QStringLiteral("5"));
    cancelled.reject();
  }
  EXPECT_EQ(ReadAll(ConfigFile()), before);

  ui::AlarmLimitsDialog dialog(none, path);
  dialog.Grid()->item(0, ui::AlarmLimitsDialog::kHi)->setText(QStringLiteral("12.5"));
  dialog.Grid()->item(1, ui::AlarmLimitsDialog::kLoLo)->setText(QStringLiteral("abc"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Rejected) << "a bad cell keeps the dialog open";
  EXPECT_TRUE(dialog.Problem()->text().contains(QStringLiteral("abc")));
  EXPECT_EQ(ReadAll(ConfigFile()), before);

  dialog.Grid()->item(1, ui::AlarmLimitsDialog::kLoLo)->setText(QStringLiteral("-3"));
  dialog.Grid()->item(1, ui::AlarmLimitsDialog::kDelay)->setText(QStringLiteral("250"));
  dialog.Grid()->item(1, ui::AlarmLimitsDialog::kWavelength)->setCheckState(Qt::Checked);
  // Another channel edited in the same visit.
  dialog.Channel()->setCurrentIndex(4);
  emit dialog.Channel()->activated(4);
  dialog.Grid()->item(29, ui::AlarmLimitsDialog::kHiHi)->setText(QStringLiteral("1e3"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);

  const LoadedAlarmLimits back = ReadAlarmLimits(ConfigBatch(path));
  EXPECT_TRUE(back.problems.empty());
  EXPECT_EQ(back.limits.sensors[SensorIndex(0, 0)].hi, 12.5f);
  EXPECT_EQ(back.limits.sensors[SensorIndex(0, 1)].loLo, -3.0f);
  EXPECT_EQ(back.limits.sensors[SensorIndex(0, 1)].delayMs, 250);
  EXPECT_EQ(back.limits.sensors[SensorIndex(0, 1)].quantity, AlarmQuantity::Wavelength);
  EXPECT_EQ(back.limits.sensors[SensorIndex(4, 29)].hiHi, 1000.0f);
  EXPECT_EQ(back.limits.watchedCount, 3);
  EXPECT_TRUE(dialog.Limits().sensors[SensorIndex(4, 29)] ==
              back.limits.sensors[SensorIndex(4, 29)]);
  EXPECT_NE(ReadAll(ConfigFile()).find("[FUNB]\nCH1_S1=1.0\n"), std::string::npos);
}

}  // namespace
}  // namespace fbg::test
