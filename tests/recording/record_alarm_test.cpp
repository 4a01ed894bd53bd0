// fbg-record's limit alarms end to end: fbg-sim sends an excursion of one
// sensor (two jumps, up and back), the settings file sets its limit, and the
// alarm log, the operator's program and the report each see it once.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/record/record_options.h"
#include "tests/recording/child_process.h"
#include "tests/recording/record_run_support.h"
#include "tests/support/free_udp_port.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/temp_dir.h"

namespace fbg::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Tests fbg-record's limit alarms, first the alarm options alone and then whole runs in which the
// fixture's config.ini puts a HI limit on one sensor. RunExcursion starts the recorder in the
// test's own temporary directory and waits for its first output line. It then runs fbg-sim to the
// end, pauses and stops the recorder with SIGINT, returning its report. Each test passes extra
// options (an alarm program, a timeout, MQTT) and then checks alarms.csv, the report's summary
// counts, the recorder's error output, or what a broker subscriber received. Lines and WriteScript
// are small helpers for reading the log and making executable shell scripts.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines = Split(text, '\n');
  return lines;
}

void WriteScript(const fs::path& path, const std::string& body) {
  // The temporary stream is flushed and closed at the end of this statement, so the script is
  // complete before its permissions change.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  // owner_all replaces the permission bits with read, write and execute for the owner, so the
  // recorder can run the script directly through its shebang line.
  fs::permissions(path, fs::perms::owner_all);
}

// Parses the three alarm options into RecordOptions, then checks that a timeout of 0 is refused
// and that the message names the option.
TEST(RecordAlarmOptionsTest, Options) {
  record::RecordOptions o;
  std::string error;
  ASSERT_EQ(ParseRecordArgs({"--udp", "1", "--out", "a", "--alarm-log", "al.csv", "--alarm-exec",
                             "/bin/notify", "--alarm-exec-timeout", "2.5"},
                            o, error),
            Parsed::Run)
      << error;
  EXPECT_EQ(o.alarmLogPath, "al.csv");
  EXPECT_EQ(o.alarmExec, "/bin/notify");
  EXPECT_EQ(o.alarmExecTimeoutS, 2.5);
  // The options and error string are reused, so only the result and the message are checked here,
  // not the fields.
  EXPECT_EQ(ParseRecordArgs({"--udp", "1", "--out", "a", "--alarm-exec-timeout", "0"}, o, error),
            Parsed::Error);
  EXPECT_NE(error.find("--alarm-exec-timeout"), std::string::npos) << error;
}

// Each test gets its own TempDir, which is the working directory of both child processes, so
// relative names such as rec.csv and alarms.csv land in it.
class RecordAlarmTest : public ::testing::Test {
 protected:
  // Binary mode keeps the \r\n line endings byte for byte as written.
  RecordAlarmTest() {
    // Sensor 2 of channel 1 sits at 1,530,000 pm; its wavelength has a HI
    // limit 1,000 pm above.
    std::ofstream(dir_ / "config.ini", std::ios::binary)
        << "[ALARMHI]\r\nCH1_S2=1531000\r\n[ALARMQTY]\r\nCH1_S2=1\r\n";
  }

  // Records while the simulator sends 300 frames at 200 frames/s, sensor 2
  // of channel 1 2,000 pm high from frame 100 to 199; returns the report.
  std::string RunExcursion(const std::vector<std::string>& extra, int* exitCode) {
    // The port is chosen before the recorder starts so that the simulator can be pointed at the
    // same port.
    const int port = FreeUdpPort();
    // alarms.csv is relative and resolves inside dir_, the recorder's working directory.
    std::vector<std::string> args = {
        "--udp",   std::to_string(port), "--protocol", "v1.1", "--match", "order", "--out",
        "rec.csv", "--alarm-log",        "alarms.csv"};
    // Extra options come after the fixed ones, so each test adds only what it checks.
    args.insert(args.end(), extra.begin(), extra.end());
    // The recorder's stderr goes to rec_err.txt, which the failure messages print.
    ChildProcess rec(kRecordPath, args, dir_.path().string(), (dir_ / "rec_err.txt").string());
    // The simulator starts only after the recorder has printed a line, so frames are not sent
    // before it is running; on a 20 s timeout its error output is shown.
    EXPECT_TRUE(rec.ReadLine(20s)) << ReadFile(dir_ / "rec_err.txt");
    {
      // Sensor 2 of channel 1 starts at 1,530,000 pm, so the jumps take it to 1,532,000 pm (above
      // the 1,531,000 limit) and back. With no drift and 1 pm noise, nothing else comes near the
      // limit. 300 frames at 200 frames/s take about 1.5 s.
      ChildProcess sim(kSimPath, {"--udp",         "127.0.0.1:" + std::to_string(port),
                                  "--protocol",    "v1.1",
                                  "--channels",    "1",
                                  "--sensors",     "3",
                                  "--wavelengths", "1520000,1530000,1540000",
                                  "--drift-pm",    "0",
                                  "--noise-pm",    "1",
                                  "--rate",        "200",
                                  "--frames",      "300",
                                  "--jump",        "1:2:100:2000",
                                  "--jump",        "1:2:200:-2000"},
                       dir_.path().string(), (dir_ / "sim.txt").string());
      // The simulator is scoped so that it has exited and been destroyed before the recorder is
      // signalled.
      EXPECT_EQ(sim.Wait(30s), std::optional<int>(0)) << ReadFile(dir_ / "sim.txt");
    }
    // The pause gives the recorder time to handle the last frames before it is stopped.
    std::this_thread::sleep_for(300ms);
    // SIGINT is the normal way to end this open-ended recording; the tests expect exit code 0
    // after it.
    rec.Signal(SIGINT);
    const auto code = rec.Wait(60s);
    // An empty result means the recorder did not exit within 60 s; the exit code then becomes -1.
    EXPECT_TRUE(code) << ReadFile(dir_ / "rec_err.txt");
    *exitCode = code.value_or(-1);
    // The rest of the recorder's stdout is the end-of-run report that SummaryOf parses.
    return rec.RestOfOutput();
  }

  TempDir dir_;
};

TEST_F(RecordAlarmTest, OneExcursionIsLoggedAndRunOnceEachInOrder) {
  // The script writes the sorted FBG_ALARM_ variables to event-raised.txt or event-cleared.txt,
  // named by its own FBG_ALARM_STATE. Each of the two runs therefore leaves its own file.
  WriteScript(dir_ / "record-env.sh", "env | grep '^FBG_ALARM_' | sort > \"" +
                                          (dir_ / "event-").string() + "$FBG_ALARM_STATE.txt\"\n");
  int code = -1;
  const std::string report =
      RunExcursion({"--alarm-exec", (dir_ / "record-env.sh").string()}, &code);
  EXPECT_EQ(code, 0) << ReadFile(dir_ / "rec_err.txt");

  // Exactly three lines are expected: the header, one raised row and one cleared row, so a
  // duplicated event would fail here.
  const std::vector<std::string> rows = Lines(ReadFile(dir_ / "alarms.csv"));
  ASSERT_EQ(rows.size(), 3u) << ReadFile(dir_ / "alarms.csv");
  EXPECT_EQ(rows[0], "time,channel,sensor,level,state,value,limit");
  const auto r1 = Split(rows[1], ',');
  const auto r2 = Split(rows[2], ',');
  ASSERT_EQ(r1.size(), 7u);
  ASSERT_EQ(r2.size(), 7u);
  // Joining columns 1 to 4 checks channel 1, sensor 2, level HI and the state in one comparison.
  EXPECT_EQ(r1[1] + r1[2] + r1[3] + r1[4], "12HIraised");
  EXPECT_EQ(r2[1] + r2[2] + r2[3] + r2[4], "12HIcleared");
  // The raised value is near 1,530,000 + 2,000 = 1,532,000 pm, and the cleared value is back near
  // 1,530,000; 10 pm allows for the 1 pm noise.
  EXPECT_NEAR(std::stod(r1[5]), 1532000.0, 10.0);
  EXPECT_NEAR(std::stod(r2[5]), 1530000.0, 10.0);
  // The limit is written as the exact integer from config.ini.
  EXPECT_EQ(r1[6], "1531000");
  // The time strings are compared as text, so this relies on their format sorting the same way as
  // time.
  EXPECT_LT(r1[0], r2[0]);

  // SummaryOf maps report labels to counts; at() throws if a label is missing, which fails the
  // test.
  const auto summary = SummaryOf(report);
  EXPECT_EQ(summary.at("alarm levels raised"), 1u) << report;
  EXPECT_EQ(summary.at("alarm levels cleared"), 1u);
  EXPECT_EQ(summary.at("alarm levels still raised"), 0u);
  // Two runs: one for the raised event and one for the cleared event.
  EXPECT_EQ(summary.at("alarm programs run"), 2u);
  EXPECT_EQ(summary.at("alarm programs failed"), 0u);

  // The program saw the event in its environment, exactly as the log row.
  const std::string raised = ReadFile(dir_ / "event-raised.txt");
  // The sort in the script puts the variables in alphabetical order. TIME and VALUE are compared
  // with the log row's own strings, so the program saw the same text as the log.
  EXPECT_EQ(raised,
            "FBG_ALARM_CHANNEL=1\nFBG_ALARM_LEVEL=HI\nFBG_ALARM_LIMIT=1531000\n"
            "FBG_ALARM_SENSOR=2\nFBG_ALARM_STATE=raised\nFBG_ALARM_TIME=" +
                r1[0] + "\nFBG_ALARM_VALUE=" + r1[5] + "\n");
  EXPECT_NE(ReadFile(dir_ / "event-cleared.txt").find("FBG_ALARM_STATE=cleared\n"),
            std::string::npos);
}

// The script sleeps 100 s; with a 0.5 s timeout both runs must be killed, so the whole test
// finishes well inside 30 s.
TEST_F(RecordAlarmTest, AProgramThatHangsIsKilledAfterItsTimeAndCounted) {
  WriteScript(dir_ / "hang.sh", "sleep 100\n");
  const auto start = std::chrono::steady_clock::now();
  int code = -1;
  const std::string report = RunExcursion(
      {"--alarm-exec", (dir_ / "hang.sh").string(), "--alarm-exec-timeout", "0.5"}, &code);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  // A killed program still leaves the recorder's exit code at 0.
  EXPECT_EQ(code, 0) << "a failed alarm program is never fatal";
  const auto summary = SummaryOf(report);
  EXPECT_EQ(summary.at("alarm programs run"), 2u) << report;
  // Both the raised and the cleared runs hit the timeout.
  EXPECT_EQ(summary.at("alarm programs killed after their time"), 2u);
  const std::string err = ReadFile(dir_ / "rec_err.txt");
  // The recorder names the killed program on stderr.
  EXPECT_NE(err.find("the alarm program " + (dir_ / "hang.sh").string() + " was killed after"),
            std::string::npos)
      << err;
  // The log still has both rows.
  EXPECT_EQ(Lines(ReadFile(dir_ / "alarms.csv")).size(), 3u);
}

// The program path does not exist, so both events count as failed runs, while the recording itself
// still exits with 0.
TEST_F(RecordAlarmTest, AProgramThatCannotStartIsReportedNotFatal) {
  int code = -1;
  const std::string report =
      RunExcursion({"--alarm-exec", (dir_ / "no-such-program").string()}, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(SummaryOf(report).at("alarm programs failed"), 2u) << report;
  const std::string err = ReadFile(dir_ / "rec_err.txt");
  // The message ends with the system's text for a missing file.
  EXPECT_NE(err.find("the alarm program cannot be started: " + (dir_ / "no-such-program").string() +
                     ": No such file or directory"),
            std::string::npos)
      << err;
}

TEST_F(RecordAlarmTest, TheExcursionAndTheJumpsReachTheBrokerOnceEachInOrder) {
  // The test needs a local mosquitto binary and is skipped, not failed, without one.
  if (!MosquittoInstalled()) GTEST_SKIP() << "mosquitto is not installed";
  MosquittoBroker broker;
  ASSERT_TRUE(broker.Start());
  MqttSubscriber sub;
  // The wildcard subscription receives both the alarms and the alarm-state topics.
  ASSERT_TRUE(sub.Connect(broker.port(), "alarmtest/#"));
  int code = -1;
  const std::string report =
      RunExcursion({"--mqtt", "mqtt://127.0.0.1:" + std::to_string(broker.port()), "--mqtt-topic",
                    "alarmtest", "--jump-threshold", "1000"},
                   &code);
  EXPECT_EQ(code, 0) << ReadFile(dir_ / "rec_err.txt");
  std::vector<std::string> alarms;
  std::vector<std::string> states;
  // collect rebuilds both lists from every message received so far, so calling it repeatedly never
  // counts a message twice.
  const auto collect = [&] {
    alarms.clear();
    states.clear();
    for (const auto& m : sub.Messages()) {
      if (m.topic == "alarmtest/alarms") alarms.push_back(m.payload);
      if (m.topic == "alarmtest/alarm-state") states.push_back(m.payload);
    }
  };
  // Polls every 20 ms for up to 10 s until four alarm messages and three state messages have
  // arrived. The exact counts are checked after the loop.
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms)) {
    collect();
    if (alarms.size() >= 4 && states.size() >= 3) break;
  }
  // The jump up, HI raised, the jump down, HI cleared: each once, in the
  // order they happened (a jump and its level come from the same frame, the
  // jump first, as it is found while the frame is decoded).
  ASSERT_EQ(alarms.size(), 4u) << report;
  // Every alarm for this sensor carries this channel-and-sensor fragment just before its level.
  const std::string place = "\"ch\":1,\"s\":2,";
  const auto has = [&](const std::string& m, const std::string& part) {
    return m.find(part) != std::string::npos;
  };
  EXPECT_TRUE(has(alarms[0], place + "\"level\":\"JUMP\",\"state\":\"event\"")) << alarms[0];
  // A JUMP event reports the jump threshold, 1000, as its limit.
  EXPECT_TRUE(has(alarms[0], "\"limit\":1000}")) << alarms[0];
  // The value starts with 153, as 1,532,000 pm does.
  EXPECT_TRUE(has(alarms[1], place + "\"level\":\"HI\",\"state\":\"raised\",\"value\":153"))
      << alarms[1];
  EXPECT_TRUE(has(alarms[1], ",\"limit\":1531000}")) << alarms[1];
  EXPECT_TRUE(has(alarms[2], "\"JUMP\"")) << alarms[2];
  EXPECT_TRUE(has(alarms[3], place + "\"level\":\"HI\",\"state\":\"cleared\"")) << alarms[3];
  for (const std::string& m : alarms) {
    // rfind with position 0 only checks whether the payload starts with {"time":"20.
    EXPECT_EQ(m.rfind("{\"time\":\"20", 0), 0u) << m;
    // The time text starts at index 9, after {"time":". A date (10 chars), T, hh:mm:ss (8), a dot
    // and 6 digits take 26 chars, so Z sits at 9 + 26 = 35.
    EXPECT_EQ(m[10 + 25], 'Z') << m;  // UTC with microseconds
  }
  // The retained state: empty at the start, HI while raised, empty again.
  ASSERT_GE(states.size(), 3u);
  EXPECT_TRUE(has(states.front(), "\"active\":[]}")) << states.front();
  EXPECT_TRUE(has(states[states.size() - 2],
                  "\"active\":[{\"ch\":1,\"s\":2,\"level\":\"HI\",\"since\":\"20"))
      << states[states.size() - 2];
  EXPECT_TRUE(has(states.back(), "\"active\":[]}")) << states.back();
  // What a newcomer gets: the last state, retained.
  MqttSubscriber late;
  ASSERT_TRUE(late.Connect(broker.port(), "alarmtest/alarm-state"));
  // Waits up to 5 s for one message.
  ASSERT_TRUE(late.WaitFor(1, 5s));
  EXPECT_TRUE(late.Messages()[0].retained);
  EXPECT_TRUE(has(late.Messages()[0].payload, "\"active\":[]}"));
  // The alarm log, beside it, has the levels only.
  EXPECT_EQ(Lines(ReadFile(dir_ / "alarms.csv")).size(), 3u);
}

}  // namespace
}  // namespace fbg::test
