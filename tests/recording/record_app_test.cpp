// fbg-record: its command line, its data watchdog, and the program end to
// end against fbg-sim over UDP on 127.0.0.1.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "apps/record/console_sink.h"
#include "apps/record/record_options.h"
#include "apps/record/record_session.h"
#include "apps/record/run_reports.h"
#include "apps/record/stale_watchdog.h"
#include "core/frame_reassembly.h"
#include "core/protocol.h"
#include "sample/fixed_format.h"
#include "tests/recording/child_process.h"
#include "tests/recording/record_run_support.h"
#include "tests/recording/text_checks.h"
#include "tests/support/free_udp_port.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace fbg::test {
namespace {

using namespace std::chrono_literals;
using record::RecordOptions;

// Tests fbg-record's command-line parser and help text, its refusal of an unknown protocol, the
// StaleWatchdog, ConsoleSink and NoDataWarning helpers, and whole runs against fbg-sim. Parse is a
// thin wrapper so the tests can pass brace lists of C strings to ParseRecordArgs. The end-to-end
// tests start both programs as ChildProcess instances in a TempDir, then read the CSV output and
// the report parsed by SummaryOf. SentWavelengths decodes a simulator capture through the core.
// This lets the UDP test require that every recorded wavelength is one the core saw for that slot.
Parsed Parse(std::vector<const char*> args, RecordOptions& o, std::string& error) {
  return ParseRecordArgs(std::move(args), o, error);
}

// The first parse checks the defaults: window matching, 1 row/s, unbuffered, fixed columns, and no
// jump threshold or duration.
TEST(RecordOptionsTest, GoodCommandLines) {
  RecordOptions o;
  std::string error;
  ASSERT_EQ(Parse({"--udp", "7070", "--out", "a.csv"}, o, error), Parsed::Run) << error;
  EXPECT_EQ(o.linkKind, kLinkUdp);
  EXPECT_EQ(o.udpPort, 7070);
  EXPECT_EQ(o.protocol, kProtocolV11);
  EXPECT_EQ(o.match, record::MatchMode::Window);
  EXPECT_EQ(o.rate, 1.0f);
  EXPECT_FALSE(o.buffered);
  EXPECT_TRUE(o.fixedColumns);
  EXPECT_FALSE(o.jumpThreshold);
  EXPECT_FALSE(o.durationS);

  // The same options object is parsed again, so every field checked below must have been
  // overwritten. Both "--opt value" and "--opt=value" forms are used, and 2.5e3 gives a rate of
  // 2500.
  ASSERT_EQ(Parse({"--serial", "/dev/pts/3", "--baud", "921600", "--protocol=v2.0", "--match",
                   "track", "--out=b.csv", "--rate", "2.5e3", "--buffered", "--no-fixed-columns",
                   "--jump-threshold", "300", "--duration", "0.5"},
                  o, error),
            Parsed::Run)
      << error;
  EXPECT_EQ(o.linkKind, kLinkSerial);
  EXPECT_EQ(o.serialPath, "/dev/pts/3");
  EXPECT_EQ(o.baudRate, 921600u);
  EXPECT_EQ(o.protocol, kProtocolV20);
  EXPECT_EQ(o.match, record::MatchMode::Track);
  EXPECT_EQ(o.outPath, "b.csv");
  EXPECT_EQ(o.rate, 2500.0f);
  EXPECT_TRUE(o.buffered);
  EXPECT_FALSE(o.fixedColumns);
  EXPECT_EQ(o.jumpThreshold, 300);
  EXPECT_EQ(o.durationS, 0.5);

  EXPECT_EQ(Parse({"--help"}, o, error), Parsed::Help);
  EXPECT_EQ(Parse({"--version"}, o, error), Parsed::Version);

  // A rate of exactly 10000 is accepted; the bad-argument table refuses 10000.5.
  ASSERT_EQ(Parse({"--udp", "1", "--out", "-", "--config", "/etc/x.ini", "--quiet",
                   "--status-interval", "2.5", "--rate", "10000"},
                  o, error),
            Parsed::Run)
      << error;
  EXPECT_EQ(o.outPath, "-");
  EXPECT_EQ(o.configPath, "/etc/x.ini");
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.statusIntervalS, 2.5);
  EXPECT_EQ(o.rate, 10000.0f);

  ASSERT_EQ(Parse({"--udp", "1", "--out", "a", "--rotate-every", "1d", "--rotate-size", "2G",
                   "--compress", "gzip", "--every-frame", "--time-format", "iso", "--header"},
                  o, error),
            Parsed::Run)
      << error;
  // 1d is 86,400 s, and 2G is 2 << 30 = 2,147,483,648 bytes.
  EXPECT_EQ(o.rotateEveryS, 86400);
  EXPECT_EQ(o.rotateSize, 2LL << 30);
  EXPECT_EQ(o.compress, CompressionKind::Gzip);
  EXPECT_TRUE(o.everyFrame);
  EXPECT_EQ(o.timeFormat, RecordTimeFormat::Iso);
  EXPECT_TRUE(o.header);
}

// Each row is a command line that must fail, with a fragment its error message must contain.
TEST(RecordOptionsTest, BadCommandLinesSayWhatIsWrong) {
  const struct {
    std::vector<const char*> args;
    const char* mentions;
  } rows[] = {
      {{"--out", "a.csv"}, "--udp PORT or --serial PATH"},
      {{"--udp", "1", "--serial", "/dev/x", "--out", "a"}, "exactly one link"},
      {{"--udp", "7070"}, "--out FILE is required"},
      {{"--udp", "0", "--out", "a"}, "--udp"},
      {{"--udp", "65536", "--out", "a"}, "--udp"},
      {{"--udp", "70x", "--out", "a"}, "--udp"},
      {{"--udp", "7070", "--baud", "115200", "--out", "a"}, "--serial only"},
      {{"--serial", "/dev/x", "--baud", "9600", "--out", "a"}, "--baud"},
      {{"--udp", "1", "--out", "a", "--protocol", "v3"}, "--protocol"},
      {{"--udp", "1", "--out", "a", "--match", "nearest"}, "--match"},
      {{"--udp", "1", "--out", "a", "--rate", "0"}, "--rate"},
      {{"--udp", "1", "--out", "a", "--rate", "-3"}, "--rate"},
      {{"--udp", "1", "--out", "a", "--rate", "1,5"}, "--rate"},  // "." is the decimal point
      {{"--udp", "1", "--out", "a", "--rate", "nan"}, "--rate"},
      {{"--udp", "1", "--out", "a", "--rate", "1e-60"}, "--rate"},
      {{"--udp", "1", "--out", "a", "--jump-threshold", "-1"}, "--jump-threshold"},
      {{"--udp", "1", "--out", "a", "--duration", "0"}, "--duration"},
      {{"--udp", "1", "--out", "a", "--rate", "1e9"}, "at most 10000"},
      {{"--udp", "1", "--out", "a", "--rate", "10000.5"}, "at most 10000"},
      {{"--udp", "1", "--out", "-", "--buffered"}, "not with --out -"},
      {{"--udp", "1", "--out", "a", "--status-interval", "-1"}, "--status-interval"},
      {{"--udp", "1", "--out", "a", "--every-frame", "--rate", "5"}, "--rate does not apply"},
      {{"--udp", "1", "--out", "a", "--every-frame", "--buffered"}, "--buffered does not apply"},
      {{"--udp", "1", "--out", "a", "--time-format", "local"}, "--time-format"},
      {{"--udp", "1", "--out", "a", "--rotate-every", "0"}, "--rotate-every"},
      {{"--udp", "1", "--out", "a", "--rotate-every", "1w"}, "--rotate-every"},
      {{"--udp", "1", "--out", "a", "--rotate-size", "10"}, "at least 1K"},
      {{"--udp", "1", "--out", "a", "--rotate-size", "99999999999G"}, "--rotate-size"},
      {{"--udp", "1", "--out", "-", "--rotate-size", "1G"}, "not --out -"},
      {{"--udp", "1", "--out", "a", "--compress", "zstd"}, "give --rotate-every"},
      {{"--udp", "1", "--out", "a", "--rotate-size", "1G", "--compress", "xz"}, "--compress"},
      {{"--udp", "1", "--out", "a", "--config", ""}, "--config"},
      {{"--udp", "1", "--out", "a", "--rate"}, "--rate: missing value"},
      {{"--udp", "1", "--out", "a", "--buffered=yes"}, "takes no value"},
      {{"--udp", "1", "--out", "a", "--verbose"}, "unknown option '--verbose'"},
      {{"--udp", "1", "--out", "a", "--", "--rate", "5"}, "unexpected argument '--rate'"},
  };
  // A fresh options object for each row keeps one row's state from affecting the next.
  for (const auto& r : rows) {
    RecordOptions o;
    std::string error;
    EXPECT_EQ(Parse(r.args, o, error), Parsed::Error) << r.mentions;
    EXPECT_NE(error.find(r.mentions), std::string::npos) << error;
  }
}

// Every name in the protocol and payload tables must parse to its own id, and the help must
// mention each protocol name.
TEST(RecordOptionsTest, ProtocolAndPayloadNamesAreThoseOfTheirTables) {
  for (const ProtocolLayout& p : kProtocols) {
    RecordOptions o;
    std::string error;
    const std::string name(p.name);
    ASSERT_EQ(Parse({"--udp", "1", "--out", "a", "--protocol", name.c_str()}, o, error),
              Parsed::Run)
        << error;
    EXPECT_EQ(o.protocol, p.id);
    EXPECT_NE(record::HelpText().find(name), std::string::npos) << name;
  }
  for (const PayloadFormatEntry& f : kPayloadFormats) {
    RecordOptions o;
    std::string error;
    const std::string name(f.name);
    // No --out is given here, yet the parse runs, so an --mqtt destination is enough output.
    ASSERT_EQ(Parse({"--mqtt", "mqtt://localhost", "--udp", "1", "--mqtt-format", name.c_str()}, o,
                    error),
              Parsed::Run)
        << error;
    EXPECT_EQ(o.mqttFormat, f.format);
  }
  RecordOptions o;
  std::string error;
  // The result is ignored; only the exact wording of the message is checked.
  Parse({"--udp", "1", "--out", "a", "--protocol", "1.1"}, o, error);
  EXPECT_EQ(error, "--protocol: must be v1.0, v1.1 or v2.0, not '1.1'");
  Parse({"--udp", "1", "--out", "a", "--mqtt-format", "xml"}, o, error);
  EXPECT_EQ(error, "--mqtt-format: must be json or influx, not 'xml'");
}

// A version the protocol table does not have is refused before anything is
// opened; it is neither shown as nor used as another version.
TEST(RecordSessionTest, AProtocolOutsideTheTableIsRefusedBeforeTheLinkOpens) {
  // kProtocolCount is one past the last table entry, so the session must refuse it.
  const TempDir dir;
  RecordOptions o;
  o.udpPort = FreeUdpPort();
  o.outPath = dir / "rows.csv";
  o.configPath = dir / "config.ini";
  o.durationS = 0.3;
  o.protocol = kProtocolCount;
  std::atomic<bool> stop{false};
  std::atomic<bool> reopen{false};
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out != nullptr && err != nullptr);
  // RunRecording writes to the two temporary files instead of the console, so its output can be
  // read back.
  EXPECT_EQ(record::RunRecording(o, {stop, reopen}, out, err), record::kExitFailure);
  // Reads the whole file from its start, then closes it, so each file can be read only once.
  const auto text = [](std::FILE* f) {
    std::rewind(f);
    std::string s;
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) s.push_back(static_cast<char>(c));
    std::fclose(f);
    return s;
  };
  const std::string printed = text(out);
  EXPECT_EQ(text(err), "fbg-record: protocol 3 is none of v1.0, v1.1 or v2.0\n");
  // No start line naming a protocol is printed.
  EXPECT_EQ(printed.find("protocol v"), std::string::npos) << printed;
  // The output file is never created because the refusal comes before anything is opened.
  EXPECT_FALSE(std::filesystem::exists(dir / "rows.csv"));
}

// The names carry a trailing space, so a name only matches where it is followed by its argument or
// description, not as the prefix of a longer option.
TEST(RecordOptionsTest, HelpNamesEveryOptionAndTheLimits) {
  const std::string help = record::HelpText();
  for (const char* name : {"--udp ",
                           "--serial ",
                           "--baud ",
                           "--protocol ",
                           "--match ",
                           "--out ",
                           "--config ",
                           "--rate ",
                           "--every-frame ",
                           "--time-format ",
                           "--header ",
                           "--buffered ",
                           "--no-fixed-columns ",
                           "--jump-threshold ",
                           "--duration ",
                           "--rotate-every ",
                           "--rotate-size ",
                           "--compress ",
                           "--quiet ",
                           "--status-interval ",
                           "--help ",
                           "--version ",
                           "dialout",
                           "at most 10000",
                           "SIGHUP",
                           "3 no sample"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
  // Every option in the help is one the parser knows.
  for (size_t at = help.find("\n  --"); at != std::string::npos; at = help.find("\n  --", at + 1)) {
    const std::string name = help.substr(at + 3, help.find_first_of(" ,\n", at + 3) - at - 3);
    RecordOptions o;
    std::string error;
    // Only "unknown option" fails this check; errors such as a missing value or a missing link are
    // expected here.
    Parse({name.c_str()}, o, error);
    EXPECT_EQ(error.find("unknown option"), std::string::npos) << name << ": " << error;
  }
}

// Before any data, the watchdog is stale. One pass with data makes it fresh, 20 passes without
// data keep it fresh, and the 21st makes it stale.
TEST(StaleWatchdogTest, StaleOnThe21stPassWithoutDataAndFreshOnTheFirstWithData) {
  record::StaleWatchdog w;
  EXPECT_TRUE(w.Stale());  // nothing arrived yet
  EXPECT_FALSE(w.Pass(true));
  for (int pass = 1; pass <= 20; ++pass) EXPECT_FALSE(w.Pass(false)) << pass;
  EXPECT_TRUE(w.Pass(false));
  EXPECT_TRUE(w.Pass(false));
  EXPECT_FALSE(w.Pass(true));
  // The count starts again after data.
  for (int pass = 1; pass <= 20; ++pass) EXPECT_FALSE(w.Pass(false)) << pass;
  EXPECT_TRUE(w.Pass(false));
}

// The first sink gets 1000 alternating status texts and then a repeat. The second sink writes an
// errno-style message to the same file.
TEST(ConsoleSinkTest, StatusLinesAreLimitedAndCountedAndErrorNumbersExplained) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    record::ConsoleSink sink(f);
    // Alternating texts defeat the repeat filter; the rate limit holds them.
    for (int i = 0; i < 1000; ++i) sink.Post(WindowMessage::StatusText, i % 2 ? "a" : "b");
    sink.Post(WindowMessage::StatusText, "a");  // a repeat of the last text: never counted
    sink.Finish();
    // Only kStatusLinesPerSecond lines get through, and the rest are counted as suppressed.
    EXPECT_EQ(sink.SuppressedLines(), 1000u - record::kStatusLinesPerSecond);
  }
  {
    // The second sink writes to the same FILE after the first, so its line follows the first
    // sink's output.
    record::ConsoleSink sink(f);
    sink.Post(WindowMessage::StatusText, "Bind failed with error code:98");
  }
  std::rewind(f);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  const auto lines = Split(text, '\n');
  // The file holds the printed status lines, one line telling how many were left out, and the
  // second sink's line.
  ASSERT_EQ(lines.size(), static_cast<size_t>(record::kStatusLinesPerSecond) + 2) << text;
  // This line and the count check above agree only when kStatusLinesPerSecond is 5: 1000 - 5 =
  // 995.
  EXPECT_EQ(lines[record::kStatusLinesPerSecond], "status: (995 more status lines left out)");
  // Error code 98 is printed with its system text appended in parentheses.
  EXPECT_EQ(lines.back(), "status: Bind failed with error code:98 (Address already in use)");
}

TEST(NoDataWarningTest, WarnsOnceAfterFiveSecondsAndAgainWhenFramesReturn) {
  using namespace std::chrono;
  const auto t0 = steady_clock::now();
  // The watch starts at t0, so the first warning comes 5 s after it.
  record::NoDataWarning w(t0);
  EXPECT_FALSE(w.Pass(t0 + 4900ms, 0));
  const auto warning = w.Pass(t0 + 5s, 0);
  ASSERT_TRUE(warning);
  EXPECT_NE(warning->find("no data for 5 s"), std::string::npos) << *warning;
  EXPECT_FALSE(w.Pass(t0 + 9s, 0));  // once
  // The frame count rising from 0 to 3 at 10 s produces the "again" message with the length of the
  // gap.
  const auto back = w.Pass(t0 + 10s, 3);
  ASSERT_TRUE(back);
  EXPECT_NE(back->find("again after 10.0 s"), std::string::npos) << *back;
  // The count rises again, from 3 to 9, at 14 s, so the 5 s silence is measured from 14 s: not yet
  // at 18.9 s, but at 19 s.
  EXPECT_FALSE(w.Pass(t0 + 14s, 9));  // frames flowing: nothing to say
  EXPECT_FALSE(w.Pass(t0 + 18900ms, 9));
  EXPECT_TRUE(w.Pass(t0 + 19s, 9));  // silent again for 5 s
}

// ---- end to end ------------------------------------------------------------

// Every wavelength the station assigns to each slot when it decodes a
// capture, found by running the capture through the core.
class SentWavelengths final : public PeakObserver {
 public:
  // The capture is decoded as protocol v1.1, with this object as the PeakObserver, so CheckJump
  // sees each wavelength the core stores.
  explicit SentWavelengths(const std::string& capture) : tables_(std::make_unique<Tables>()) {
    tables_->modes.ProtocolVersion = kProtocolV11;
    auto rb = std::make_unique<ReceiveBuffer>();
    ResetReceiveBuffer(*rb);
    RecordingSink sink;
    DecodeContext ctx{*tables_, sink, this};
    std::string bytes = capture + std::string("\xFF\xFF");  // ends the last frame
    AppendAndCut(*rb, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), ctx);
    // The number of frames the core decoded lets the test confirm that the whole capture was read.
    frames_ = tables_->counters.FramesDecoded.load();
  }
  // Records the sensor's current last wavelength each time the core calls this; the jump arguments
  // are ignored.
  void CheckJump(int channel, int sensor, bool, float) override {
    seen_[SensorIndex(channel, sensor)].insert(
        tables_->sensors.LastWavelength[SensorIndex(channel, sensor)].load());
  }
  // True only if this exact float was seen for that slot, so the recorder must write the very
  // value the core decoded.
  bool Sent(int slot, float w) const {
    auto it = seen_.find(slot);
    return it != seen_.end() && it->second.count(w) != 0;
  }
  uint64_t Frames() const { return frames_; }

 private:
  std::unique_ptr<Tables> tables_;
  // Maps each sensor slot to the set of wavelengths it held.
  std::map<int, std::set<float>> seen_;
  uint64_t frames_ = 0;
};

class RecordProgramTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  TempDir dir_;
};

TEST_F(RecordProgramTest, BadArgumentsExitWith2AndAMessage) {
  // Without --out the parse fails; the test checks exit code 2 and the message on stderr.
  ChildProcess p(kRecordPath, {"--udp", "7070"}, dir_.path().string(), Path("err.txt"));
  ASSERT_TRUE(p.Started());
  EXPECT_EQ(p.Wait(10s), std::optional<int>(2));
  EXPECT_NE(ReadFile(dir_ / "err.txt").find("--out FILE is required"), std::string::npos);
}

TEST_F(RecordProgramTest, DurationEndsARunWithoutDataCleanlyWithItsOwnStatus) {
  // Nothing sends to the free port, so the 0.5 s duration ends a run that never received data.
  ChildProcess p(kRecordPath,
                 {"--udp", std::to_string(FreeUdpPort()), "--out", "quiet.csv", "--rate", "100",
                  "--duration", "0.5"},
                 dir_.path().string(), Path("err.txt"));
  // A run without data ends with its own exit code, kExitNoData, instead of 0.
  ASSERT_EQ(p.Wait(20s), std::optional<int>(record::kExitNoData)) << ReadFile(dir_ / "err.txt");
  EXPECT_NE(ReadFile(dir_ / "err.txt").find("no sample was recorded"), std::string::npos);
  const auto summary = SummaryOf(p.RestOfOutput());
  EXPECT_EQ(summary.at("rows written"), 0u);  // no data: stale throughout
  EXPECT_EQ(summary.at("samples dropped"), 0u);
  EXPECT_EQ(summary.at("frames decoded"), 0u);
  // The output file is created even when no rows are written.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "quiet.csv"));
}

TEST_F(RecordProgramTest, RecordsFromASerialPortUntilTheDurationEnds) {
  // --pty makes the simulator open a pseudo-terminal and print its path on a "pty: " line.
  ChildProcess sim(kSimPath,
                   {"--pty", "--protocol", "v2.0", "--channels", "1", "--sensors", "2", "--rate",
                    "100", "--duration", "20"},
                   dir_.path().string(), Path("sim.txt"));
  std::optional<std::string> pty;
  // Skips the simulator's other lines until the pty line; a 10 s read timeout ends the loop with
  // no value.
  while ((pty = sim.ReadLine(10s)) && pty->rfind("pty: ", 0) != 0) {
  }
  ASSERT_TRUE(pty) << ReadFile(dir_ / "sim.txt");
  ChildProcess rec(kRecordPath,
                   {"--serial", pty->substr(5), "--baud", "921600", "--protocol", "v2.0", "--out",
                    "serial.csv", "--rate", "20", "--buffered", "--duration", "1.5"},
                   dir_.path().string(), Path("rec_err.txt"));
  ASSERT_EQ(rec.Wait(30s), std::optional<int>(0)) << ReadFile(dir_ / "rec_err.txt");
  const auto summary = SummaryOf(rec.RestOfOutput());
  const auto lines = CrLfLines(ReadFile(dir_ / "serial.csv"));
  // Every row counted in the report is a line in the file.
  EXPECT_EQ(summary.at("rows written"), lines.size());
  EXPECT_GE(lines.size(), 5u);
  EXPECT_GT(summary.at("frames decoded"), 0u);
  // Fixed columns: channel 1 with 30 sensors, two of them read.
  const auto cells = Split(lines.back(), ',');
  // 1 time cell + 1 channel cell + 30 sensors × 2 cells = 62 cells.
  ASSERT_EQ(cells.size(), 1u + 1 + 60) << lines.back();
  EXPECT_EQ(cells[1], "1");
  // Cells 2 and 4 are the wavelengths of the two simulated sensors. Cell 6, for sensor 3, was
  // never sent and reads 0.
  EXPECT_NE(cells[2], "0");
  EXPECT_NE(cells[4], "0");
  EXPECT_EQ(cells[6], "0");
}

TEST_F(RecordProgramTest, RecordsTheFramesTheSimulatorSendsAndStopsOnSigint) {
  // Sensor 1 of channel 1 gets a formula, so its values are checked too.
  {
    std::ofstream ini(dir_ / "config.ini", std::ios::binary);
    // With FUNB 1.0 and WL0 1,520,000, sensor 1 of channel 1 should report its wavelength minus
    // 1,520,000 (checked below).
    ini << "[FUNB]\r\nCH1_S1=1.0\r\n[WL0]\r\nCH1_S1=1520000\r\n";
  }
  const std::vector<std::string> device = {"--protocol", "v1.1", "--channels", "2",
                                           "--sensors",  "3",    "--seed",     "9",
                                           "--drift-pm", "200",  "--jump",     "1:2:150:2000"};
  // The capture run uses the same device options with rate 0 and 300 frames written to
  // capture.bin, so the replay sends known bytes.
  std::vector<std::string> capture = device;
  for (const char* a : {"--rate", "0", "--frames", "300", "--out", "capture.bin"})
    capture.push_back(a);
  {
    ChildProcess sim(kSimPath, capture, dir_.path().string(), Path("sim1.txt"));
    ASSERT_EQ(sim.Wait(30s), std::optional<int>(0)) << ReadFile(dir_ / "sim1.txt");
  }
  // Decoding the same capture gives the set of wavelengths each slot may legitimately show.
  const SentWavelengths sent(ReadFile(dir_ / "capture.bin"));
  ASSERT_EQ(sent.Frames(), 300u);

  const int port = FreeUdpPort();
  // Order matching at 50 rows/s, with one pair of cells per read sensor, and a 500 pm jump
  // threshold for the change log.
  ChildProcess rec(
      kRecordPath,
      {"--udp", std::to_string(port), "--protocol", "v1.1", "--match", "order", "--out", "rec.csv",
       "--rate", "50", "--no-fixed-columns", "--jump-threshold", "500"},
      dir_.path().string(), Path("rec_err.txt"));
  // The recorder's first stdout line is its start line, read before the simulator starts sending.
  const auto linkLine = rec.ReadLine(20s);
  ASSERT_TRUE(linkLine) << ReadFile(dir_ / "rec_err.txt");
  // The start line tells the receive buffer the system granted.
  const std::string linkStart =
      "link: udp port " + std::to_string(port) + ", protocol v1.1, receive buffer ";
  ASSERT_EQ(linkLine->substr(0, linkStart.size()), linkStart);
  // The receive buffer size follows the prefix and must be a positive number.
  EXPECT_GT(std::stol(linkLine->substr(linkStart.size())), 0);
  EXPECT_NE(linkLine->find(" bytes"), std::string::npos) << *linkLine;

  // The measured sending time bounds how many rows may be written.
  const auto sendStart = std::chrono::steady_clock::now();
  {
    ChildProcess sim(kSimPath,
                     {"--replay", "capture.bin", "--protocol", "v1.1", "--rate", "200", "--udp",
                      "127.0.0.1:" + std::to_string(port)},
                     dir_.path().string(), Path("sim2.txt"));
    ASSERT_EQ(sim.Wait(60s), std::optional<int>(0)) << ReadFile(dir_ / "sim2.txt");
  }
  const double sendSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - sendStart).count();
  std::this_thread::sleep_for(1s);  // well past the 0.34 s after which data are stale
  rec.Signal(SIGINT);
  // SIGINT must end the run with exit code 0.
  ASSERT_EQ(rec.Wait(60s), std::optional<int>(0)) << ReadFile(dir_ / "rec_err.txt");

  const auto summary = SummaryOf(rec.RestOfOutput());
  const auto lines = CrLfLines(ReadFile(dir_ / "rec.csv"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(summary.at("rows written"), lines.size());
  EXPECT_EQ(summary.at("samples dropped"), 0u);
  EXPECT_GT(summary.at("frames decoded"), 0u);
  EXPECT_LE(summary.at("frames decoded"), 300u);
  // Rows only while data came: the sending time, the stale delay, one row
  // of slack per second for scheduling.
  EXPECT_LE(lines.size(), static_cast<size_t>((sendSeconds + 0.34) * 50 + 10)) << sendSeconds;

  size_t fullRows = 0;
  for (const std::string& line : lines) {
    const auto cells = Split(line, ',');
    ASSERT_FALSE(cells.empty());
    EXPECT_TRUE(IsTimeStamp(cells[0])) << line;
    EXPECT_EQ(line.back(), ',') << line;
    // Never a row of the time alone: sampling waits for a decoded frame.
    ASSERT_EQ(cells.size(), 1u + 2 * (1 + 3 * 2)) << line;
    ++fullRows;
    for (int c = 0; c < 2; ++c) {
      // Each channel takes 7 cells, after the time cell.
      const size_t base = 1 + c * 7;
      EXPECT_EQ(cells[base], std::to_string(c + 1)) << line;
      for (int s = 0; s < 3; ++s) {
        const std::string& w = cells[base + 1 + 2 * s];
        const std::string& v = cells[base + 2 + 2 * s];
        const float wavelength = std::strtof(w.c_str(), nullptr);
        EXPECT_TRUE(sent.Sent(SensorIndex(c, s), wavelength))
            << "channel " << c + 1 << " sensor " << s + 1 << ": " << w;
        char text[kMaxFixedChars];
        // The cell text must equal FormatWavelength of its own parsed value, so the written text
        // round-trips.
        EXPECT_EQ(w, std::string(text, FormatWavelength(text, wavelength)));
        // Only sensor 1 of channel 1 has a formula; the others have a value of 0.
        const double expected = (c == 0 && s == 0) ? wavelength - 1520000.0 : 0.0;
        EXPECT_NEAR(std::strtod(v.c_str(), nullptr), expected, 1e-3) << line;
      }
    }
  }
  EXPECT_EQ(fullRows, lines.size());
  EXPECT_GE(fullRows, 10u);

  // The jump of sensor 2 of channel 1 (0-based 0 and 1 in the log), and only it.
  const std::string output = rec.RestOfOutput();
  const size_t at = output.find("change log: ");
  ASSERT_NE(at, std::string::npos) << output;
  // 12 is the length of "change log: "; the path runs up to the end of that line.
  const std::string logPath = output.substr(at + 12, output.find('\n', at) - at - 12);
  const std::string log = ReadFile(logPath);
  size_t jumpRows = 0;
  for (const std::string& row : CrLfLines(log)) {
    const auto cells = Split(row, ',');
    // Skip the header ("#...") and the empty line after each event.
    if (cells.size() != 4 || row.front() == '#') continue;
    // Only the 0-based channel 0, sensor 1 may appear: the jumped sensor, despite the 200 pm drift
    // of the others.
    EXPECT_EQ(cells[1] + "," + cells[2], "0,1") << row;
    ++jumpRows;
  }
  EXPECT_GE(jumpRows, 2u) << log;
}

}  // namespace
}  // namespace fbg::test
