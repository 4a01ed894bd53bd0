// fbg-record publishing to a real mosquitto broker (started here on a free
// loopback port) with fbg-sim as the device: its options, plain publishing
// beside the CSV file, password authentication, TLS, and the broker killed
// and started again during a run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/record/record_options.h"
#include "tests/recording/child_process.h"
#include "tests/recording/record_run_support.h"
#include "tests/support/free_udp_port.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/tcp_stand_ins.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_queue.h"

namespace fbg::test {
namespace {

using namespace std::chrono_literals;
using record::RecordOptions;

// Forwards to ParseRecordArgs so each table row below can pass a braced list of literal arguments.
// The result is Parsed::Run for a command line that should start a recording and Parsed::Error
// otherwise, with the reason left in error.
Parsed Parse(std::vector<const char*> args, RecordOptions& o, std::string& error) {
  return ParseRecordArgs(std::move(args), o, error);
}

// True when any byte is below 0x20, so a newline, carriage return or tab counts. Used to check
// that an error message never echoes a raw control character from the bad argument back to the
// terminal. Bytes 0x20 and above, including 0x7F and UTF-8 bytes, pass.
bool HasControl(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// One command line that uses every MQTT and spool option must parse. Each bad line in the table
// must then fail, mention its expected text, never contain the word "secret", and hold no control
// character.
TEST(RecordMqttOptionsTest, GoodAndBadCommandLines) {
  RecordOptions o;
  std::string error;
  ASSERT_EQ(Parse({"--udp",
                   "1",
                   "--mqtt",
                   "mqtts://broker:8884",
                   "--mqtt-topic",
                   "site/a",
                   "--mqtt-format",
                   "influx",
                   "--mqtt-qos",
                   "2",
                   "--mqtt-user",
                   "u",
                   "--mqtt-password-file",
                   "pw",
                   "--mqtt-cafile",
                   "ca.crt",
                   "--spool-dir",
                   "sp",
                   "--spool-max",
                   "2G"},
                  o, error),
            Parsed::Run)
      << error;
  // --mqtt alone is a destination, so no CSV path is set when --out is absent.
  EXPECT_TRUE(o.outPath.empty());
  EXPECT_EQ(o.mqttFormat, PayloadFormat::Influx);
  EXPECT_EQ(o.mqttQos, 2);
  EXPECT_EQ(o.mqtt.passwordFile, "pw");
  // "2G" is read in binary units: 2 << 30 = 2147483648 bytes.
  EXPECT_EQ(o.spoolMax, 2LL << 30);
  const struct {
    std::vector<const char*> args;
    const char* mentions;
  } rows[] = {
      {{"--udp", "1"}, "--out FILE is required (or --mqtt URL)"},
      {{"--udp", "1", "--mqtt", "tcp://h"}, "--mqtt: the broker address must start"},
      {{"--udp", "1", "--mqtt", "mqtt://u:secret@h"}, "--mqtt: the broker address holds only"},
      {{"--udp", "1", "--mqtt", "mqtt://u:secret@h"}, "a host and a port"},
      {{"--udp", "1", "--out", "a", "--mqtt-qos", "1"}, "need --mqtt URL"},
      {{"--udp", "1", "--out", "a", "--spool-dir", "d"}, "need --mqtt URL"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--mqtt-qos", "3"}, "--mqtt-qos"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--mqtt-format", "csv"}, "--mqtt-format"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--mqtt-topic", "a/#"}, "--mqtt-topic"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--mqtt-topic", "a//b"}, "--mqtt-topic"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--mqtt-password-file", "pw"}, "needs --mqtt-user"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--spool-max", "1G"}, "needs --spool-dir"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--spool-dir", "d", "--spool-max", "10K"},
       "at least 1M"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--mqtt-cert", "c"}, "go together"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--buffered"}, "give --out FILE"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--rotate-size", "1G"}, "give --out FILE"},
      // A password never comes from the command line, even as an abbreviation.
      {{"--udp", "1", "--mqtt", "mqtt://h", "--mqtt-user", "u", "--mqtt-password", "secret2"},
       "--mqtt-password: no such option: a password is never taken from the command line; put it "
       "on the first line of a file"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--mqtt-user", "u", "--mqtt-pass=secret2"},
       "--mqtt-pass: no such option"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--mqtt-user", "--mqtt-password-file", "secret2"},
       "--mqtt-user: the user name is missing"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--mqtt-passwd=secret2"},
       "unknown option '--mqtt-passwd'"},
      {{"--udp", "1", "--dur", "5", "--mqtt", "mqtt://h"},
       "options are not abbreviated: --duration?"},
      // Topics no broker takes, and control characters anywhere.
      {{"--udp", "1", "--mqtt", "mqtt://h", "--mqtt-topic", "#"},
       "--mqtt-topic: the topic prefix holds '+' or '#'"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--mqtt-topic", "a/+/b"},
       "wildcards are for subscribing"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--mqtt-topic", "a\xff"},
       "--mqtt-topic: the topic prefix is not valid UTF-8"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--mqtt-topic", "a\nb"},
       "--mqtt-topic: the value holds a control character"},
      {{"--udp", "1", "--mqtt", "mqtt://ho\nst"},
       "--mqtt: the broker address holds a control character"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--mqtt-user", "a\rb"},
       "--mqtt-user: the value holds a control character"},
      {{"--udp", "1", "--mqtt", "mqtt://h", "--spool-dir", "sp\tool"},
       "--spool-dir: the value holds a control character"},
  };
  // Some rows put "secret" in a URL or a password-like option. Searching for "secret" in every
  // message shows the parser never repeats a password it was handed, even when it rejects the
  // option.
  for (const auto& r : rows) {
    error.clear();
    EXPECT_EQ(Parse(r.args, o, error), Parsed::Error) << r.mentions;
    EXPECT_NE(error.find(r.mentions), std::string::npos) << error;
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    EXPECT_FALSE(HasControl(error)) << error;
  }
  // 70000 bytes exceed the 65535 that an MQTT topic's two-byte length field can express.
  const std::string longTopic(70000, 'a');
  EXPECT_EQ(
      Parse({"--udp", "1", "--mqtt", "mqtt://h", "--mqtt-topic", longTopic.c_str()}, o, error),
      Parsed::Error);
  // Compared whole, not searched, so the 70000-byte prefix itself is never echoed; only its length
  // appears.
  EXPECT_EQ(error,
            "--mqtt-topic: the topic prefix is longer than an MQTT topic may be (70000 bytes)");
  // The trailing spaces keep "--mqtt " from matching inside "--mqtt-topic" and the other longer
  // options. The password variable must be documented as well.
  const std::string help = record::HelpText();
  for (const char* name : {"--mqtt ", "--mqtt-topic ", "--mqtt-format ", "--mqtt-qos ",
                           "--mqtt-user ", "--mqtt-password-file", "--mqtt-cafile ", "--spool-dir ",
                           "--spool-max ", "FBG_MQTT_PASSWORD"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

// Prefix under which the recorder publishes. Readings arrive on kTopic + "/readings" and the
// channel and sensor description on kTopic + "/sensors".
constexpr char kTopic[] = "site/rec";

// End-to-end tests against a real broker started by each test. dir_ is the working folder of every
// child process, so relative paths such as "spool" and "wrong.pw" resolve inside it.
class RecordMqttTest : public ::testing::Test {
 protected:
  // GTEST_SKIP in SetUp skips the test body, so hosts without mosquitto report these tests as
  // skipped rather than failed.
  void SetUp() override {
    if (!MosquittoInstalled()) GTEST_SKIP() << "mosquitto is not installed";
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // fbg-sim sending to port for `seconds` (2 channels, 3 sensors, 200 frames/s).
  std::unique_ptr<ChildProcess> Sim(int port, double seconds) {
    // The simulator is started here and runs alongside the recorder. Callers keep the pointer
    // alive while the recorder listens, or wait on it.
    return std::make_unique<ChildProcess>(
        kSimPath,
        std::vector<std::string>{"--protocol", "v1.1", "--channels", "2", "--sensors", "3",
                                 "--rate", "200", "--duration", std::to_string(seconds), "--udp",
                                 "127.0.0.1:" + std::to_string(port)},
        dir_.path().string(), Path("sim.txt"));
  }

  // Builds the recorder's arguments: UDP input on port, publishing to url under kTopic, order
  // matching. Then come the caller's extra arguments.
  std::vector<std::string> Record(int port, const std::string& url, std::vector<std::string> more) {
    std::vector<std::string> args{
        "--udp", std::to_string(port), "--mqtt", url, "--mqtt-topic", kTopic, "--match", "order"};
    // --rate 20 is added only when the extras lack --every-frame, so the two ways of choosing rows
    // are never given together.
    if (std::find(more.begin(), more.end(), "--every-frame") == more.end()) {
      args.insert(args.end(), {"--rate", "20"});
    }
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  TempDir dir_;
};

// Payloads on the readings topic, in the order sub.Messages() lists them. The retained description
// and other topics under the prefix are left out.
std::vector<std::string> Readings(const MqttSubscriber& sub) {
  std::vector<std::string> out;
  for (const auto& m : sub.Messages()) {
    if (m.topic == std::string(kTopic) + "/readings") out.push_back(m.payload);
  }
  return out;
}

// Parses the number after the 6-character key "seq": in a JSON payload. For {"seq":17,"wl":[...]},
// stoull reads "17" and stops at the comma, giving 17.
uint64_t Seq(const std::string& json) {
  return std::stoull(json.substr(json.find("\"seq\":") + 6));
}

// Every CSV row written is also published and delivered once, with the same digits. The broker and
// subscriber are up before the recorder starts, so no message can arrive before anyone listens.
TEST_F(RecordMqttTest, PublishesEverySampleItWritesWithTheCsvDigits) {
  MosquittoBroker broker;
  ASSERT_TRUE(broker.Start());
  MqttSubscriber sub;
  ASSERT_TRUE(sub.Connect(broker.port(), std::string(kTopic) + "/#"));
  const int port = FreeUdpPort();
  // The recorder runs 3 s and the simulator 2.5 s. The run ends on its own --duration with status
  // 0, and no signal is needed.
  ChildProcess rec(kRecordPath, Record(port, broker.Url(), {"--out", "rec.csv", "--duration", "3"}),
                   dir_.path().string(), Path("rec_err.txt"));
  const auto sim = Sim(port, 2.5);
  ASSERT_EQ(rec.Wait(30s), std::optional<int>(0)) << ReadFile(dir_ / "rec_err.txt");
  const auto summary = SummaryOf(rec.RestOfOutput());
  const auto rows = CrLfLines(ReadFile(dir_ / "rec.csv"));
  ASSERT_GE(rows.size(), 10u);
  EXPECT_EQ(summary.at("mqtt messages published"), rows.size());
  EXPECT_EQ(summary.at("mqtt messages delivered"), rows.size());
  // The count waited for is the readings plus two further messages under the prefix, one of them
  // the /sensors description checked below.
  ASSERT_TRUE(sub.WaitFor(rows.size() + 2, 5s));
  const auto readings = Readings(sub);
  ASSERT_EQ(readings.size(), rows.size());
  // Row k and message k hold the same sample: the CSV's numbers appear in
  // the message as written.
  for (size_t k : {size_t{0}, rows.size() / 2, rows.size() - 1}) {
    // Sequence numbers start at 0 and follow the CSV rows one for one.
    EXPECT_EQ(Seq(readings[k]), k);
    const auto cells = Split(rows[k], ',');
    ASSERT_GE(cells.size(), 5u) << rows[k];
    // Cells 2 and 3 are matched as the first elements of the "wl" and "value" arrays. The comma
    // after each forces a whole-number match, so a cell "1.5" cannot match a longer "1.53".
    EXPECT_NE(readings[k].find("\"wl\":[" + cells[2] + ","), std::string::npos) << rows[k] << "\n"
                                                                                << readings[k];
    EXPECT_NE(readings[k].find("\"value\":[" + cells[3] + ","), std::string::npos)
        << rows[k] << "\n"
        << readings[k];
  }
  // The retained description names the channels, sensors and their parameters.
  std::string sensors;
  for (const auto& m : sub.Messages()) {
    if (m.topic == std::string(kTopic) + "/sensors") sensors = m.payload;
  }
  // rfind(prefix, 0) == 0 is a starts-with test on the retained description.
  EXPECT_EQ(sensors.rfind(
                R"({"format":"json","channels":[{"ch":1,"sensors":3,"params":[{"s":1,"WL0":)", 0),
            0u)
      << sensors;
  // The start line names the broker, the readings topic, the format and QoS 1, which is what a run
  // without --mqtt-format or --mqtt-qos uses.
  EXPECT_NE(
      rec.RestOfOutput().find("publishing: " + broker.Url() + " as site/rec/readings, json, QoS 1"),
      std::string::npos);
}

// The broker refuses the wrong password, so the first run exits 1 with every message spooled. A
// second run with the right password delivers the spooled messages first, then its own, with one
// unbroken sequence.
TEST_F(RecordMqttTest, WrongPasswordIsAClearErrorPublishesNothingAndKeepsTheSpool) {
  BrokerOptions options;
  options.user = "logger";
  options.password = "right-one";
  MosquittoBroker broker(options);
  ASSERT_TRUE(broker.Start());
  MqttSubscriber sub;
  ASSERT_TRUE(sub.Connect(broker.port(), std::string(kTopic) + "/#", "logger", "right-one"));
  // Relative to dir_, which is the recorder's working folder.
  std::ofstream(dir_ / "wrong.pw") << "wrong-one\n";
  const int port = FreeUdpPort();
  uint64_t kept = 0;
  {
    ChildProcess rec(kRecordPath,
                     Record(port, broker.Url(),
                            {"--mqtt-user", "logger", "--mqtt-password-file", "wrong.pw",
                             "--spool-dir", "spool", "--duration", "2"}),
                     dir_.path().string(), Path("rec_err.txt"));
    const auto sim = Sim(port, 1.8);
    ASSERT_EQ(rec.Wait(30s), std::optional<int>(1)) << ReadFile(dir_ / "rec_err.txt");
    const std::string err = ReadFile(dir_ / "rec_err.txt");
    EXPECT_NE(err.find("refused the connection"), std::string::npos) << err;
    // The wrong password must not appear in anything the recorder writes to standard error.
    EXPECT_EQ(err.find("wrong-one"), std::string::npos) << err;
    const auto summary = SummaryOf(rec.RestOfOutput());
    EXPECT_EQ(summary.at("mqtt messages delivered"), 0u);
    kept = summary.at("mqtt messages kept in the spool");
    EXPECT_GT(kept, 5u);
    // Nothing was delivered, so every message published went to the spool and none was lost.
    EXPECT_EQ(summary.at("mqtt messages published"), kept);
  }
  // The subscriber uses the right credentials and still saw nothing, so the broker accepted no
  // message from the refused client.
  EXPECT_EQ(sub.Count(), 0u);
  // The right password, from the environment this time: the kept messages
  // go first, then the new ones, all in order.
  ::setenv(record::kMqttPasswordVariable, "right-one", 1);
  // The variable is set only around this construction, where the child starts and inherits the
  // environment. It is unset right after, so later children do not get the password.
  ChildProcess rec(kRecordPath,
                   Record(port, broker.Url(),
                          {"--mqtt-user", "logger", "--spool-dir", "spool", "--duration", "1.5"}),
                   dir_.path().string(), Path("rec_err2.txt"));
  ::unsetenv(record::kMqttPasswordVariable);
  const auto sim = Sim(port, 1.3);
  ASSERT_EQ(rec.Wait(30s), std::optional<int>(0)) << ReadFile(dir_ / "rec_err2.txt");
  const auto summary = SummaryOf(rec.RestOfOutput());
  EXPECT_EQ(summary.at("mqtt messages resumed from the spool"), kept);
  // Delivered counts both the resumed messages and this run's own.
  const uint64_t total = kept + summary.at("mqtt messages published");
  EXPECT_EQ(summary.at("mqtt messages delivered"), total);
  ASSERT_TRUE(sub.WaitFor(total, 5s));
  const auto readings = Readings(sub);
  ASSERT_EQ(readings.size(), total);
  // Sequence numbers carry over from the spool: the second run's first new message follows the
  // last kept one, so k runs 0, 1, 2 … across both runs.
  for (size_t k = 0; k < readings.size(); ++k) ASSERT_EQ(Seq(readings[k]), k);
}

// The broker's certificates come from BrokerOptions.tls. The recorder trusts them through
// --mqtt-cafile and publishes Influx line protocol instead of JSON.
TEST_F(RecordMqttTest, TlsWithCertificatesMadeHereInInfluxFormat) {
  BrokerOptions options;
  options.tls = true;
  MosquittoBroker broker(options);
  ASSERT_TRUE(broker.Start());
  MqttSubscriber sub;
  // The empty braces are no user name and no password. The subscriber trusts the same CA file as
  // the recorder.
  ASSERT_TRUE(sub.Connect(broker.port(), std::string(kTopic) + "/readings", {}, {},
                          broker.CaFile().string()));
  const int port = FreeUdpPort();
  ChildProcess rec(kRecordPath,
                   Record(port, broker.Url(),
                          {"--mqtt-cafile", broker.CaFile().string(), "--mqtt-format", "influx",
                           "--duration", "2"}),
                   dir_.path().string(), Path("rec_err.txt"));
  const auto sim = Sim(port, 1.8);
  ASSERT_EQ(rec.Wait(30s), std::optional<int>(0)) << ReadFile(dir_ / "rec_err.txt");
  const auto summary = SummaryOf(rec.RestOfOutput());
  const uint64_t n = summary.at("mqtt messages delivered");
  EXPECT_GT(n, 5u);
  ASSERT_TRUE(sub.WaitFor(n, 5s));
  const auto readings = Readings(sub);
  // Two channels of three sensors: six lines a message.
  const std::string& last = readings.back();
  // One line per sensor, each ending in a newline: 2 channels × 3 sensors gives 6 newlines.
  EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 6) << last;
  EXPECT_EQ(last.rfind("fbg,station=", 0), 0u) << last;
  EXPECT_NE(last.find(",ch=2,s=3 wl="), std::string::npos) << last;
}

// A persistent broker, a subscriber with a fixed client name and a stored subscription let the
// broker keep queued messages across the kill. The recorder spools whatever the broker did not
// acknowledge and sends it after the restart.
TEST_F(RecordMqttTest, BrokerKilledAndStartedAgainDuringARunLosesNothing) {
  BrokerOptions options;
  options.persistent = true;
  MosquittoBroker broker(options);
  ASSERT_TRUE(broker.Start());
  MqttSubscriber sub("fbg-record-test-subscriber");
  ASSERT_TRUE(sub.Connect(broker.port(), std::string(kTopic) + "/readings"));
  // Waits until mosquitto.db exists. A kill before the first save would lose the subscription, and
  // with it every message published during the outage.
  ASSERT_TRUE(std::filesystem::exists(broker.dir()));
  // Wait for the broker's first save, which holds the subscription.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!std::filesystem::exists(broker.dir() / "mosquitto.db") &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(std::filesystem::exists(broker.dir() / "mosquitto.db"));
  const int port = FreeUdpPort();
  ChildProcess rec(kRecordPath,
                   Record(port, broker.Url(),
                          {"--spool-dir", "spool", "--duration", "6", "--status-interval", "1"}),
                   dir_.path().string(), Path("rec_err.txt"));
  const auto sim = Sim(port, 5.8);
  // The broker is killed 1.5 s into the 6 s run and is back 2 s later, well before the recording
  // ends.
  std::this_thread::sleep_for(1500ms);
  broker.Kill();
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(broker.Start());
  ASSERT_EQ(rec.Wait(30s), std::optional<int>(0)) << ReadFile(dir_ / "rec_err.txt");
  const auto summary = SummaryOf(rec.RestOfOutput());
  const uint64_t n = summary.at("mqtt messages published");
  // At 20 rows a second for 6 s about 120 messages are expected. More than 60 shows the run went
  // on publishing through the outage.
  EXPECT_GT(n, 60u);
  EXPECT_EQ(summary.at("mqtt messages delivered"), n);
  // The spool line is absent from the report once the spool has fully drained.
  EXPECT_EQ(summary.count("mqtt messages kept in the spool"), 0u);
  const std::string err = ReadFile(dir_ / "rec_err.txt");
  EXPECT_NE(err.find("MQTT: disconnected"), std::string::npos) << err;
  EXPECT_NE(err.find("lost (messages are spooled)"), std::string::npos) << err;
  // Every message reached the subscriber, the first copy of each in order.
  ASSERT_TRUE(sub.WaitFor(n, 10s));
  std::set<uint64_t> seen;
  uint64_t next = 0;
  for (const std::string& r : Readings(sub)) {
    const uint64_t s = Seq(r);
    // Messages resent after the reconnect can arrive twice. Only the first copy of each sequence
    // number is checked against the running count.
    if (!seen.insert(s).second) continue;  // sent again after the lost connection
    ASSERT_EQ(s, next++);
  }
  EXPECT_EQ(seen.size(), n);
}

// The first run never reaches a broker and is killed with SIGKILL, so it gets no chance to flush.
// The frames must already be in the spool. The next run, with a broker, publishes them all.
TEST_F(RecordMqttTest, KilledWhileTheBrokerIsAwayResumesFromTheSpoolAtTheNextStart) {
  const int port = FreeUdpPort();
  // A free TCP port with no listener, so every connection attempt fails.
  const int brokerPort = FreeTcpPort();  // nothing listens there yet
  {
    ChildProcess rec(kRecordPath,
                     Record(port, "mqtt://127.0.0.1:" + std::to_string(brokerPort),
                            {"--spool-dir", "spool", "--every-frame"}),
                     dir_.path().string(), Path("rec_err.txt"));
    // The start lines: the link's says the port is bound.
    std::optional<std::string> line;
    // Skips earlier start lines until the link line shows the UDP port is bound. Sending before
    // that would lose frames.
    while ((line = rec.ReadLine(20s)) && !line->starts_with("link: udp port")) {
    }
    ASSERT_TRUE(line) << ReadFile(dir_ / "rec_err.txt");
    const auto sim = Sim(port, 1.2);
    ASSERT_EQ(sim->Wait(30s), std::optional<int>(0)) << ReadFile(dir_ / "sim.txt");
    // Killed only once every frame sent was read and had time to reach the
    // spool.
    ASSERT_TRUE(WaitUntilUdpQueueEmpty(port, 30s));
    std::this_thread::sleep_for(500ms);
    // SIGKILL rather than SIGTERM means no orderly stop.
    rec.Signal(SIGKILL);
    rec.Wait(10s);
  }
  const std::string err = ReadFile(dir_ / "rec_err.txt");
  EXPECT_NE(err.find("cannot connect to 127.0.0.1:" + std::to_string(brokerPort)),
            std::string::npos)
      << err;
  MosquittoBroker broker;
  ASSERT_TRUE(broker.Start());
  MqttSubscriber sub;
  ASSERT_TRUE(sub.Connect(broker.port(), std::string(kTopic) + "/readings"));
  ChildProcess rec(kRecordPath,
                   Record(port, broker.Url(), {"--spool-dir", "spool", "--duration", "1"}),
                   dir_.path().string(), Path("rec_err2.txt"));
  // The second run gets no simulator, so it records nothing of its own and exits with kExitNoData,
  // yet still delivers the resumed messages.
  ASSERT_EQ(rec.Wait(30s), std::optional<int>(record::kExitNoData))
      << ReadFile(dir_ / "rec_err2.txt");
  const auto summary = SummaryOf(rec.RestOfOutput());
  // Every decoded frame of the killed run was spooled (1.2 s at 200 frames/s).
  const uint64_t resumed = summary.at("mqtt messages resumed from the spool");
  // 1.2 s at 200 frames/s is about 240 frames. 150 leaves room for the start and end of the
  // stream.
  EXPECT_GE(resumed, 150u);
  EXPECT_EQ(summary.at("mqtt messages delivered"), resumed);
  ASSERT_TRUE(sub.WaitFor(resumed, 5s));
  const auto readings = Readings(sub);
  ASSERT_EQ(readings.size(), resumed);
  for (size_t k = 0; k < readings.size(); ++k) ASSERT_EQ(Seq(readings[k]), k);
}

// A spool folder below a plain file fails with the system's "Not a directory". The start ends
// before any broker connection, which is why port 1 is never tried.
TEST_F(RecordMqttTest, SpoolFolderThatCannotBeUsedStopsTheStartWithTheReason) {
  std::ofstream(dir_ / "plain-file") << "x";
  ChildProcess rec(kRecordPath,
                   Record(FreeUdpPort(), "mqtt://127.0.0.1:1", {"--spool-dir", "plain-file/spool"}),
                   dir_.path().string(), Path("rec_err.txt"));
  ASSERT_EQ(rec.Wait(10s), std::optional<int>(1));
  const std::string err = ReadFile(dir_ / "rec_err.txt");
  EXPECT_NE(err.find("publishing cannot start: Spool folder plain-file/spool: Not a directory"),
            std::string::npos)
      << err;
}

// No broker listens, so everything goes to a spool capped at 1M = 1 << 20 bytes. About 400
// messages of roughly 22 kB give around 8.8 MB, so most are dropped oldest first and the run exits
// 1.
TEST_F(RecordMqttTest, FullSpoolDropsTheOldestCountsThemAndFailsTheRun) {
  const int port = FreeUdpPort();
  ChildProcess rec(
      kRecordPath,
      Record(port, "mqtt://127.0.0.1:" + std::to_string(FreeTcpPort()),
             {"--every-frame", "--spool-dir", "spool", "--spool-max", "1M", "--duration", "2.5"}),
      dir_.path().string(), Path("rec_err.txt"));
  // 32 channels of 30 sensors: about 22 kB a message, 200 a second.
  ChildProcess sim(kSimPath,
                   {"--protocol", "v1.1", "--channels", "32", "--sensors", "30", "--rate", "200",
                    "--duration", "2", "--udp", "127.0.0.1:" + std::to_string(port)},
                   dir_.path().string(), Path("sim.txt"));
  ASSERT_EQ(rec.Wait(30s), std::optional<int>(1)) << ReadFile(dir_ / "rec_err.txt");
  const auto summary = SummaryOf(rec.RestOfOutput());
  const uint64_t published = summary.at("mqtt messages published");
  const uint64_t dropped = summary.at("mqtt messages dropped (spool full)");
  const uint64_t kept = summary.at("mqtt messages kept in the spool");
  EXPECT_GT(published, 200u);
  EXPECT_GT(dropped, 0u);
  // Each published message is either still in the spool or counted as dropped.
  EXPECT_EQ(dropped + kept, published);  // every message accounted for
  const std::string err = ReadFile(dir_ / "rec_err.txt");
  EXPECT_NE(
      err.find("messages not published: " + std::to_string(dropped) + " dropped (spool full)"),
      std::string::npos)
      << err;
  uint64_t bytes = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "spool")) bytes += e.file_size();
  // The spool files on disk together stay within the 1M cap.
  EXPECT_LE(bytes, uint64_t{1} << 20);
}

// A broker behind a firewall that drops packets: every frame goes to the
// spool while the connection attempt hangs, and SIGTERM ends the run within
// 5 s with them all kept.
TEST_F(RecordMqttTest, SilentBrokerNeitherLosesSamplesNorHoldsTheStop) {
  // The endpoint accepts no connection and answers nothing, so the recorder's connection attempt
  // stays pending for the whole run.
  SilentTcpEndpoint silent;
  ASSERT_TRUE(silent.Silent());
  const int port = FreeUdpPort();
  ChildProcess rec(kRecordPath,
                   Record(port, silent.Url(), {"--spool-dir", "spool", "--every-frame"}),
                   dir_.path().string(), Path("rec_err.txt"));
  std::optional<std::string> line;
  // Reads start lines until the UDP port is bound, so no frame is sent before the link listens.
  while ((line = rec.ReadLine(20s)) && !line->starts_with("link: udp port")) {
  }
  ASSERT_TRUE(line) << ReadFile(dir_ / "rec_err.txt");
  // 1,600 frames in 4 s: more than the publisher's queue holds.
  ChildProcess sim(kSimPath,
                   {"--protocol", "v1.1", "--channels", "2", "--sensors", "3", "--rate", "400",
                    "--duration", "4", "--udp", "127.0.0.1:" + std::to_string(port)},
                   dir_.path().string(), Path("sim.txt"));
  ASSERT_EQ(sim.Wait(30s), std::optional<int>(0)) << ReadFile(dir_ / "sim.txt");
  ASSERT_TRUE(WaitUntilUdpQueueEmpty(port, 30s));
  std::this_thread::sleep_for(300ms);
  rec.Signal(SIGTERM);
  // The 5 s limit on Wait is what proves the hanging connection does not hold up the stop.
  ASSERT_EQ(rec.Wait(5s), std::optional<int>(0)) << ReadFile(dir_ / "rec_err.txt");
  const auto summary = SummaryOf(rec.RestOfOutput());
  EXPECT_GE(summary.at("frames decoded"), 1500u);
  // With --every-frame each decoded frame becomes one message. All of them end in the spool, and
  // the "publisher behind" line is absent because none was refused by the queue.
  EXPECT_EQ(summary.at("mqtt messages published"), summary.at("frames decoded"));
  EXPECT_EQ(summary.at("mqtt messages kept in the spool"), summary.at("frames decoded"));
  EXPECT_EQ(summary.count("mqtt samples not queued (publisher behind)"), 0u);
}

// A broker whose certificate is not trusted: the reason is said and the run
// fails like one whose password was refused, the messages kept.
TEST_F(RecordMqttTest, UntrustedBrokerCertificateFailsTheRunWithTheReason) {
  // Two TLS brokers with separate CAs. The recorder is given the other broker's CA, so verifying
  // the broker it connects to fails.
  BrokerOptions options;
  options.tls = true;
  MosquittoBroker broker(options);
  ASSERT_TRUE(broker.Start());
  MosquittoBroker other(options);  // its CA did not sign the broker's certificate
  const int port = FreeUdpPort();
  ChildProcess rec(kRecordPath,
                   Record(port, broker.Url(),
                          {"--mqtt-cafile", other.CaFile().string(), "--spool-dir", "spool",
                           "--duration", "2", "--status-interval", "1"}),
                   dir_.path().string(), Path("rec_err.txt"));
  const auto sim = Sim(port, 1.8);
  ASSERT_EQ(rec.Wait(30s), std::optional<int>(1)) << ReadFile(dir_ / "rec_err.txt");
  const std::string err = ReadFile(dir_ / "rec_err.txt");
  // Only the recorder's own words are checked. The TLS library's reason follows inside the
  // parentheses.
  const std::string reason = "the broker's certificate is not trusted (";  // OpenSSL's words follow
  EXPECT_NE(err.find("MQTT: connection refused (" + reason), std::string::npos) << err;
  EXPECT_NE(err.find("fbg-record: no secure connection to the broker: " + reason),
            std::string::npos)
      << err;
  // The closing text shows the failure line ends by saying the messages were kept, not lost.
  EXPECT_NE(err.find("), the messages are kept in the spool\n"), std::string::npos) << err;
  const auto summary = SummaryOf(rec.RestOfOutput());
  EXPECT_EQ(summary.at("mqtt messages delivered"), 0u);
  EXPECT_EQ(summary.at("mqtt messages kept in the spool"), summary.at("mqtt messages published"));
}

// A password file that is no small regular file ends the start at once,
// also when it is a FIFO nobody writes to.
TEST_F(RecordMqttTest, PasswordFileThatIsNoFileEndsTheStartAtOnce) {
  // A FIFO with no writer would block a plain open for reading. With --duration 30 and a 10 s
  // wait, the test fails if the recorder hangs on it.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir_ / "folder");
  const struct {
    std::string file;
    const char* reason;
  } rows[] = {
      {"fifo", "it is not a regular file (a FIFO, device or socket)"},
      {"/dev/zero", "it is not a regular file (a FIFO, device or socket)"},
      {"folder", "it is a folder"},
  };
  // /dev/zero is a character device that never ends, and a folder cannot be read as a file. All
  // three must stop the start with exit status 1.
  for (const auto& r : rows) {
    ChildProcess rec(
        kRecordPath,
        Record(FreeUdpPort(), "mqtt://127.0.0.1:1",
               {"--mqtt-user", "u", "--mqtt-password-file", r.file, "--duration", "30"}),
        dir_.path().string(), Path("rec_err.txt"));
    ASSERT_EQ(rec.Wait(10s), std::optional<int>(1)) << r.file;
    const std::string err = ReadFile(dir_ / "rec_err.txt");
    // The leading and trailing newlines make the message a whole line of its own on standard
    // error.
    EXPECT_NE(err.find("\nfbg-record: publishing cannot start: the password file cannot be used: " +
                       std::string(r.reason) + "\n"),
              std::string::npos)
        << err;
  }
}

}  // namespace
}  // namespace fbg::test
