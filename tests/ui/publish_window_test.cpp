// Publishing from the window: the settings dialog and its section of
// config.ini, the state text, and readings sent by the device simulator over
// UDP reaching a subscriber of a real mosquitto broker.

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/thread_name.h"
#include "publish/payload_format.h"
#include "settings/mqtt_settings.h"
#include "tests/support/free_udp_port.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/tcp_stand_ins.h"
#include "tests/support/thread_names.h"
#include "tests/ui/dialog_fixture.h"
#include "tools/fbg_sim/simulator.h"
#include "ui/main_dialog/control_ids.h"
#include "ui/main_dialog/publish_dialog.h"
#include "ui/main_dialog/publish_state_text.h"

namespace fbg::test {
namespace {

using namespace ui::ids;

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PublishStateText, NamesTheStateTheSpoolAndEveryLoss) {
  struct Row {
    PublisherState state;
    uint64_t spooled, dropped, lost, overflowed;
    const char* expected;
  };
  const Row rows[] = {
      {PublisherState::Connected, 0, 0, 0, 0, "MQTT: 已连接"},
      {PublisherState::Connected, 3, 0, 0, 0, "MQTT: 已连接"},
      {PublisherState::Disconnected, 40, 0, 0, 0, "MQTT: 断开, 缓存 40 条"},
      {PublisherState::Connecting, 0, 0, 0, 0, "MQTT: 断开, 缓存 0 条"},
      {PublisherState::Refused, 7, 0, 0, 0, "MQTT: 代理拒绝连接, 缓存 7 条"},
      {PublisherState::Stopped, 12, 0, 0, 0, "MQTT: 已停止, 缓存 12 条"},
      {PublisherState::Disconnected, 100, 5, 1, 2, "MQTT: 断开, 缓存 100 条, 丢失 8 条"},
      {PublisherState::Connected, 0, 0, 0, 9, "MQTT: 已连接, 丢失 9 条"},
  };
  for (const Row& r : rows) {
    PublisherStatus s;
    s.state = r.state;
    s.spooled = r.spooled;
    s.dropped = r.dropped;
    s.lost = r.lost;
    s.overflowed = r.overflowed;
    EXPECT_EQ(ui::PublishStateText(s).toStdString(), r.expected);
  }
  // Why it is not connected follows the state.
  PublisherStatus s;
  s.state = PublisherState::Refused;
  s.spooled = 7;
  s.reason = "the broker's certificate is not trusted (unable to get local issuer certificate)";
  EXPECT_EQ(ui::PublishStateText(s).toStdString(),
            "MQTT: 代理拒绝连接, 缓存 7 条 (the broker's certificate is not trusted (unable to get "
            "local issuer certificate))");
  s.state = PublisherState::Connected;
  EXPECT_EQ(ui::PublishStateText(s).toStdString(), "MQTT: 已连接");
}

template <typename T>
T* Child(QWidget* root, const char* name) {
  T* w = root->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// The dialog keeps its fields in [mqtt]; the password stays in its own file.
TEST_F(DialogTest, PublishDialogSavesAndReloadsTheSettingsWithoutThePassword) {
  WriteConfig("RATE=0\r\n");
  const auto passwordFile = dir / "mqtt.pw";
  std::ofstream(passwordFile) << "s3cret-Pa55\n";
  const std::string config = ConfigFile().string();
  {
    ui::CPublishDlg d(config);
    EXPECT_EQ(Child<QLineEdit>(&d, "mqttBroker")->text(), "mqtt://127.0.0.1:1883");
    Child<QLineEdit>(&d, "mqttBroker")->setText("mqtts://broker.example:8883");
    Child<QLineEdit>(&d, "mqttTopic")->setText("plant/hall2");
    Child<QComboBox>(&d, "mqttFormat")->setCurrentIndex(1);
    Child<QComboBox>(&d, "mqttQos")->setCurrentIndex(2);
    Child<QLineEdit>(&d, "mqttUser")->setText("station7");
    Child<QLineEdit>(&d, "mqttPasswordFile")
        ->setText(QString::fromStdString(passwordFile.string()));
    Child<QLineEdit>(&d, "mqttCaFile")->setText("/etc/ssl/plant-ca.crt");
    Child<QLineEdit>(&d, "mqttSpoolDir")->setText(QString::fromStdString((dir / "spool").string()));
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted)
        << Child<QLabel>(&d, "mqttProblem")->text().toStdString();
  }
  const std::string text = FileText(ConfigFile());
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  EXPECT_NE(text.find("RATE=0"), std::string::npos) << text;  // other sections kept
  const MqttSettings s = LoadMqttSettings(config);
  EXPECT_EQ(s.broker, "mqtts://broker.example:8883");
  EXPECT_EQ(s.topicPrefix, "plant/hall2");
  EXPECT_EQ(s.format, "influx");
  EXPECT_EQ(s.qos, 2);
  EXPECT_EQ(s.user, "station7");
  EXPECT_EQ(s.passwordFile, passwordFile.string());
  EXPECT_EQ(s.caFile, "/etc/ssl/plant-ca.crt");
  EXPECT_EQ(s.spoolDir, (dir / "spool").string());

  ui::CPublishDlg again(config);
  EXPECT_EQ(Child<QLineEdit>(&again, "mqttBroker")->text(), "mqtts://broker.example:8883");
  EXPECT_EQ(Child<QComboBox>(&again, "mqttFormat")->currentText(), "influx");
  EXPECT_EQ(Child<QComboBox>(&again, "mqttQos")->currentText(), "2");
  EXPECT_EQ(Child<QLineEdit>(&again, "mqttPasswordFile")->text().toStdString(),
            passwordFile.string());
}

// A field that cannot work is said in the dialog, which stays open, and the
// file keeps what it held.
TEST_F(DialogTest, PublishDialogRefusesABadAddressOrAnUnreadablePasswordFile) {
  WriteConfig("RATE=0\r\n");
  const std::string before = FileText(ConfigFile());
  // A FIFO nobody writes to must not hold the window in open().
  const std::string fifo = (dir / "mqtt.pw").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    const char* broker;
    std::string passwordFile;
    const char* topic;
    const char* problem;  // the start of the text shown
  };
  const Row rows[] = {
      {"127.0.0.1:1883", "", "", "代理地址无效: "},
      {"http://127.0.0.1:1883", "", "", "代理地址无效: "},
      {"mqtt://127.0.0.1:99999", "", "", "代理地址无效: "},
      {"mqtt://127.0.0.1:1883", "/nonexistent/mqtt.pw", "", "密码文件无法读取: "},
      {"mqtt://127.0.0.1:1883", fifo, "",
       "密码文件无法读取: the password file cannot be used: it is not a regular file"},
      {"mqtt://127.0.0.1:1883", "", "#/+", "主题前缀无效: the topic prefix holds '+' or '#'"},
  };
  for (const Row& r : rows) {
    ui::CPublishDlg d(ConfigFile().string());
    Child<QLineEdit>(&d, "mqttBroker")->setText(r.broker);
    Child<QLineEdit>(&d, "mqttPasswordFile")->setText(QString::fromStdString(r.passwordFile));
    Child<QLineEdit>(&d, "mqttTopic")->setText(QString::fromUtf8(r.topic));
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted) << r.broker;
    EXPECT_TRUE(Child<QLabel>(&d, "mqttProblem")->text().startsWith(QString::fromUtf8(r.problem)))
        << Child<QLabel>(&d, "mqttProblem")->text().toStdString();
    EXPECT_EQ(FileText(ConfigFile()), before) << r.broker;
  }
}

// The format box offers the publisher's list. A format the list does not have
// is never shown, saved or published as another one: the box has no
// selection, the dialog names it and stays open, and the window refuses to
// publish with it.
TEST_F(DialogTest, AnUnknownPayloadFormatIsRefusedNotTakenForJson) {
  std::ofstream(ConfigFile()) << "[mqtt]\r\nBROKER=mqtt://127.0.0.1:1883\r\nFORMAT=xml\r\n";
  const std::string before = FileText(ConfigFile());
  {
    ui::CPublishDlg d(ConfigFile().string());
    auto* format = Child<QComboBox>(&d, "mqttFormat");
    ASSERT_EQ(format->count(), static_cast<int>(std::size(kPayloadFormats)));
    for (int i = 0; i < format->count(); ++i) {
      EXPECT_EQ(format->itemText(i).toStdString(), kPayloadFormats[i].name);
    }
    EXPECT_EQ(format->currentIndex(), -1);
    const std::string problem = Child<QLabel>(&d, "mqttProblem")->text().toStdString();
    EXPECT_NE(problem.find("'xml'"), std::string::npos) << problem;
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(FileText(ConfigFile()), before);
  }
  StartDialog();
  auto* publish = Child<QCheckBox>(dialog.get(), "publish");
  publish->click();
  EXPECT_FALSE(publish->isChecked());
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_TRUE(prompts.messages[0].endsWith("the format 'xml' is none of json or influx"))
      << prompts.messages[0].toStdString();
  EXPECT_FALSE(ThreadNamed(kPublisherThreadName));
}

TEST_F(DialogTest, PublishSettingsButtonOpensTheDialogWithoutWaitingForIt) {
  StartDialog();
  Child<QPushButton>(dialog.get(), "publishSettings")->click();
  auto* d = dialog->findChild<ui::CPublishDlg*>();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  d->reject();
}

// Settings that cannot work: a message, the box cleared, nothing runs.
TEST_F(DialogTest, PublishingThatCannotStartSaysWhyAndStaysOff) {
  std::ofstream(ConfigFile()) << "[mqtt]\r\nBROKER=tcp://127.0.0.1:1883\r\n";
  StartDialog();
  auto* publish = Child<QCheckBox>(dialog.get(), "publish");
  publish->click();
  EXPECT_FALSE(publish->isChecked());
  ASSERT_EQ(prompts.messages.size(), 1);
  EXPECT_TRUE(prompts.messages[0].startsWith("无法开始发布: "))
      << prompts.messages[0].toStdString();
  EXPECT_FALSE(ThreadNamed(kPublisherThreadName));
}

constexpr int kSimChannels = 2;
constexpr int kSimSensors = 3;

// End to end: simulator -> UDP -> window -> publisher -> broker -> subscriber,
// with the state line following the broker going away and coming back.
TEST_F(DialogTest, PublishCheckBoxSendsTheWindowsReadingsToTheBroker) {
  if (!MosquittoInstalled()) GTEST_SKIP() << "mosquitto is not installed";
  MosquittoBroker broker;
  ASSERT_TRUE(broker.Start());
  MqttSettings settings;
  settings.broker = broker.Url();
  settings.topicPrefix = "test/window";
  settings.spoolDir = (dir / "spool").string();
  WriteConfig("");
  ASSERT_TRUE(SaveMqttSettings(ConfigFile().string(), settings));
  MqttSubscriber subscriber;
  ASSERT_TRUE(subscriber.Connect(broker.port(), "test/window/readings"));

  StartDialog();
  Click(kUdpRadio);
  const auto port = static_cast<uint16_t>(FreeUdpPort());
  Control<QLineEdit>(kReceivePort)->setText(QString::number(port));
  Control<QLineEdit>(kSaveFrequency)->setText("20");
  Click(kOpenClose);
  ASSERT_TRUE(WaitFor([&] { return dialog->Link().Phase() == LinkPhase::Open; }));
  auto* publish = Child<QCheckBox>(dialog.get(), "publish");
  auto* state = Child<QLabel>(dialog.get(), "publishState");
  publish->click();
  ASSERT_TRUE(publish->isChecked()) << prompts.messages.join(" ").toStdString();
  EXPECT_FALSE(Checked(kSaveData));  // publishing needs no recording file

  sim::SimOptions options;
  options.channels = kSimChannels;
  options.sensorsPerChannel.assign(kSimChannels, kSimSensors);
  options.udp = true;
  options.udpPort = port;
  options.frames = 6000;  // 30 s at most; stopped below
  options.rateHz = 200.0;
  options.quiet = true;
  std::atomic<bool> stopSim{false};
  std::thread simulator([&] {
    // Short runs one after another, so the test can end it early.
    sim::SimOptions part = options;
    part.frames = 100;
    for (int i = 0; i < 60 && !stopSim.load(); ++i) sim::RunSimulator(part);
  });
  const auto stateIs = [&](const QString& prefix) {
    dialog->ClockTick();
    return state->isVisible() && state->text().startsWith(prefix);
  };
  EXPECT_TRUE(WaitFor([&] { return subscriber.Count() >= 10; }, 15000));
  EXPECT_TRUE(WaitFor([&] { return stateIs("MQTT: 已连接"); }));
  const auto messages = subscriber.Messages();
  ASSERT_FALSE(messages.empty());
  // The simulator's readings, channel by channel, not an empty sample.
  EXPECT_NE(messages.back().payload.find("\"ch\":{\"1\":{\"wl\":[15"), std::string::npos)
      << messages.back().payload;

  // The broker goes: the samples wait in the spool and the line says so.
  broker.Stop();
  EXPECT_TRUE(WaitFor(
      [&] {
        if (!stateIs("MQTT: 断开, 缓存 ")) return false;
        return !state->text().startsWith("MQTT: 断开, 缓存 0 条");
      },
      15000))
      << state->text().toStdString();
  ASSERT_TRUE(broker.Start());
  EXPECT_TRUE(WaitFor([&] { return stateIs("MQTT: 已连接"); }, 20000))
      << state->text().toStdString();
  stopSim.store(true);
  simulator.join();

  // Unticked: the window goes on at once; the publisher ends on its own thread.
  publish->click();
  EXPECT_FALSE(publish->isChecked());
  EXPECT_TRUE(WaitFor([&] { return stateIs("MQTT: 已停止, 缓存 0 条"); }, 15000))
      << state->text().toStdString();
  EXPECT_TRUE(WaitFor([] { return !ThreadNamed(kPublisherThreadName); }));
  Click(kOpenClose);
}

// A broker behind a firewall that drops packets: the window publishes to it,
// unticks and closes without waiting for the network.
TEST_F(DialogTest, PublishingToASilentBrokerHoldsNeitherTheStopNorTheClose) {
  SilentTcpEndpoint silent;
  ASSERT_TRUE(silent.Silent());
  MqttSettings settings;
  settings.broker = silent.Url();
  settings.topicPrefix = "test/window";
  settings.spoolDir = (dir / "spool").string();
  WriteConfig("");
  ASSERT_TRUE(SaveMqttSettings(ConfigFile().string(), settings));
  StartDialog();
  Control<QLineEdit>(kSaveFrequency)->setText("20");
  auto* publish = Child<QCheckBox>(dialog.get(), "publish");
  auto* state = Child<QLabel>(dialog.get(), "publishState");
  publish->click();
  ASSERT_TRUE(publish->isChecked()) << prompts.messages.join(" ").toStdString();
  ASSERT_TRUE(WaitFor([] { return ThreadNamed(kPublisherThreadName); }));
  WaitFor([] { return false; }, 500);  // the connection attempt is under way
  dialog->ClockTick();
  EXPECT_TRUE(state->text().startsWith("MQTT: 断开")) << state->text().toStdString();
  publish->click();
  // Both the publisher and the thread that stops it end at once.
  EXPECT_TRUE(WaitFor(
      [] { return !ThreadNamed(kPublisherThreadName) && !ThreadNamed(kPublishStopThreadName); },
      3000));
  // Again, and the window closed while it connects.
  publish->click();
  ASSERT_TRUE(publish->isChecked()) << prompts.messages.join(" ").toStdString();
  WaitFor([] { return false; }, 500);
  const auto closing = std::chrono::steady_clock::now();
  CloseWithCloseBox();
  dialog.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(3));
  EXPECT_FALSE(ThreadNamed(kPublisherThreadName));
}

}  // namespace
}  // namespace fbg::test
