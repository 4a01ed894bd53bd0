#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/thread_name.h"
#include "recording/csv_recording.h"
#include "recording/csv_writer.h"
#include "recording/recording_summary.h"
#include "sample/sampler.h"
#include "tests/recording/text_checks.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thread_names.h"

namespace fbg::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::chrono::seconds kPatience{20};

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Waits (bounded) until cond holds.
template <typename Cond>
bool Eventually(Cond cond, std::chrono::milliseconds limit = kPatience) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The CSV writer fed by a sampler of its own, started and stopped as the
// programs do it.
class CsvRecording {
 public:
  CsvRecording(const Tables& tables, SamplingGate gate, MessageSink& sink,
               int32_t bankSamples = kRecordBankSamples)
      : csv(sink, bankSamples), sampler_(tables, gate, sink, {&csv}) {}

  StartResult StartRecording(std::string_view path, float rate) {
    return StartCsvRecording(csv, sampler_, path, rate, false);
  }
  void StopRecording() { StopCsvRecording(csv, sampler_); }
  bool WaitUntilStopped(std::chrono::milliseconds timeout) {
    return sampler_.WaitUntilStopped(timeout) && csv.WaitUntilStopped(timeout);
  }
  bool Recording() const { return csv.Recording(); }
  bool WorkersRunning() const { return sampler_.ThreadRunning() || csv.WorkersRunning(); }
  RecordingSummary Summary() const {
    const CsvCounts file = csv.Counts();
    return SummaryOf(sampler_.Counts(), &file);
  }

  CsvWriter csv;

 private:
  Sampler sampler_;
};

class RecorderTest : public ::testing::Test {
 protected:
  RecorderTest() : tables_(std::make_unique<Tables>()) {
    receiveRunning_ = 1;
    dataStale_ = 0;
    // Channel 1 with two sensors, channel 3 with one.
    tables_->ChannelPresent[0] = 1;
    tables_->ChannelPresent[2] = 1;
    Set(0, 0, 1550012.0f, 12.0f);
    Set(0, 1, 1551020.0f, 3.5f);
    Set(2, 0, 1560044.5f, -0.125f);
  }

  void Set(int c, int s, float wavelength, float value) {
    tables_->sensors.LastWavelength[SensorIndex(c, s)] = wavelength;
    tables_->sensors.SensorValue[SensorIndex(c, s)] = value;
  }

  std::unique_ptr<CsvRecording> MakeRecorder(int32_t bankSamples = kRecordBankSamples) {
    return std::make_unique<CsvRecording>(
        *tables_, SamplingGate{receiveRunning_, dataStale_, nullptr, &deviceLost_}, sink_,
        bankSamples);
  }

  static void StopAndWait(CsvRecording& r) {
    r.StopRecording();
    ASSERT_TRUE(r.WaitUntilStopped(kPatience));
  }

  // The data part of a row of the fixture's tables with free columns.
  static constexpr const char* kFreeRowData =
      "1,1550012.0000,12.000000,1551020.0000,3.500000,3,1560044.5000,-0.125000,";

  static void ExpectRows(const std::vector<std::string>& lines, const std::string& data) {
    for (const std::string& line : lines) {
      ASSERT_GT(line.size(), 20u) << line;
      EXPECT_TRUE(IsTimeStamp(line.substr(0, 19)) && line[19] == ',') << line;
      EXPECT_EQ(line.substr(20), data);
    }
  }

  std::unique_ptr<Tables> tables_;
  std::atomic<int32_t> receiveRunning_{0};
  std::atomic<int32_t> dataStale_{1};
  std::atomic<uint8_t> deviceLost_{0};
  RecordingSink sink_;
  TempDir dir_;
};

TEST_F(RecorderTest, StartChecksGiveTheTextsForTheWindow) {
  auto r = MakeRecorder();
  StartResult s = r->StartRecording("", 1.0f);
  EXPECT_EQ(s.outcome, StartOutcome::NoPath);
  EXPECT_EQ(s.reason, "请选择保存目录.");
  EXPECT_TRUE(s.ShowsBox());
  EXPECT_EQ(sink_.StatusTexts(), std::vector<std::string>{"请选择保存目录."});

  const float badRates[] = {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()};
  for (float rate : badRates) {
    s = r->StartRecording((dir_ / "a.csv").string(), rate);
    EXPECT_EQ(s.outcome, StartOutcome::BadRate);
    EXPECT_EQ(s.reason, "请设置正确的频率.");
    EXPECT_TRUE(s.ShowsBox());
  }

  // A directory cannot be opened as a file: reported, nothing starts.
  sink_.Clear();
  s = r->StartRecording(dir_.path().string(), 1.0f);
  EXPECT_EQ(s.outcome, StartOutcome::OpenFailed);
  // No box: the reason is on the status line, and handed back the same.
  EXPECT_FALSE(s.ShowsBox());
  const auto texts = sink_.StatusTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(s.reason, "Open file failed: " + dir_.path().string() + ": Is a directory");
  EXPECT_EQ(texts.back(), s.reason);
  EXPECT_FALSE(r->Recording());
  EXPECT_FALSE(r->WorkersRunning());
  EXPECT_FALSE(fs::exists(dir_ / "a.csv"));
}

TEST_F(RecorderTest, ImmediateModeWritesRowsOfThePresentTablesWithFreeOrFixedColumns) {
  for (bool fixed : {false, true}) {
    const fs::path file = dir_ / (fixed ? "fixed.csv" : "free.csv");
    auto r = MakeRecorder();
    r->csv.FixedColumns = fixed ? 1 : 0;
    ASSERT_TRUE(r->StartRecording(file.string(), 1000.0f).Started());
    ASSERT_TRUE(Eventually([&] { return r->Summary().rowsWritten >= 20; }));
    // Rows are on disk while recording runs.
    EXPECT_GE(ReadLines(file).size(), 20u);
    StopAndWait(*r);
    const auto lines = ReadLines(file);
    EXPECT_EQ(lines.size(), r->Summary().rowsWritten);
    EXPECT_EQ(r->Summary().samplesTaken, r->Summary().rowsWritten);
    std::string data = kFreeRowData;
    if (fixed) {
      std::string z28, z29;
      for (int i = 0; i < 28; ++i) z28 += "0,0,";
      z29 = z28 + "0,0,";
      data = "1,1550012.0000,12.000000,1551020.0000,3.500000," + z28 + "3,1560044.5000,-0.125000," +
             z29;
    }
    ExpectRows(lines, data);
  }
}

TEST_F(RecorderTest, AppendsToAnExistingFile) {
  const fs::path file = dir_ / "old.csv";
  { std::ofstream(file, std::ios::binary) << "old line\r\n"; }
  auto r = MakeRecorder();
  r->csv.FixedColumns = 0;
  ASSERT_TRUE(r->StartRecording(file.string(), 1000.0f).Started());
  ASSERT_TRUE(Eventually([&] { return r->Summary().rowsWritten >= 3; }));
  StopAndWait(*r);
  auto lines = ReadLines(file);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "old line");
  lines.erase(lines.begin());
  ExpectRows(lines, kFreeRowData);
}

// Whatever the mode, and also when it changes while recording, every sample
// taken ends up in the file once stopped.
TEST_F(RecorderTest, StopWritesEverySampleTaken) {
  enum class Mode { Immediate, Buffered, Toggled };
  for (Mode mode : {Mode::Immediate, Mode::Buffered, Mode::Toggled}) {
    const fs::path file = dir_ / ("stop" + std::to_string(static_cast<int>(mode)) + ".csv");
    auto r = MakeRecorder();
    r->csv.FixedColumns = 0;
    r->csv.WriteImmediately = mode == Mode::Immediate ? 1 : 0;
    ASSERT_TRUE(r->StartRecording(file.string(), 2000.0f).Started());
    ASSERT_TRUE(Eventually([&] { return r->Summary().samplesTaken >= 50; }));
    // Named for top -H and profiles.
    EXPECT_TRUE(ThreadNamed(kSamplerThreadName));
    EXPECT_TRUE(ThreadNamed(kBankWriterThreadName));
    if (mode == Mode::Buffered) {
      // Buffered rows reach the disk only when a bank is full or at the stop.
      EXPECT_EQ(r->Summary().rowsWritten, 0u);
    }
    if (mode == Mode::Toggled) {
      r->csv.WriteImmediately = 1;
      ASSERT_TRUE(Eventually([&] { return r->Summary().rowsWritten >= 20; }));
      r->csv.WriteImmediately = 0;
      ASSERT_TRUE(Eventually([&] { return r->Summary().samplesTaken >= 120; }));
    }
    StopAndWait(*r);
    const RecordingSummary s = r->Summary();
    r.reset();  // joins the threads
    EXPECT_FALSE(ThreadNamed(kSamplerThreadName));
    EXPECT_FALSE(ThreadNamed(kBankWriterThreadName));
    EXPECT_EQ(s.rowsWritten, s.samplesTaken);
    EXPECT_EQ(s.samplesSkipped, 0u);
    const auto lines = ReadLines(file);
    EXPECT_EQ(lines.size(), s.samplesTaken);
    ExpectRows(lines, kFreeRowData);
    EXPECT_EQ(s.filesOpened, 1u);
  }
}

TEST_F(RecorderTest, NoSamplesWhileTheLinkIsClosedTheDataAreStaleOrTheDeviceIsLost) {
  struct Gate {
    const char* name;
    std::function<void(bool)> block;
  } gates[] = {
      {"closed", [&](bool on) { receiveRunning_ = on ? 0 : 1; }},
      {"stale", [&](bool on) { dataStale_ = on ? 1 : 0; }},
      // Set by the receive worker the moment it sees the device go, before
      // the watchdog would call the data stale.
      {"lost", [&](bool on) { deviceLost_ = on ? 1 : 0; }},
  };
  for (const Gate& gate : gates) {
    SCOPED_TRACE(gate.name);
    auto r = MakeRecorder();
    const fs::path file = dir_ / (std::string(gate.name) + ".csv");
    ASSERT_TRUE(r->StartRecording(file.string(), 1000.0f).Started());
    ASSERT_TRUE(Eventually([&] { return r->Summary().samplesTaken >= 5; }));
    gate.block(true);
    std::this_thread::sleep_for(30ms);  // a sample under way finishes
    const uint64_t paused = r->Summary().samplesTaken;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(r->Summary().samplesTaken, paused);
    EXPECT_TRUE(r->Recording());
    gate.block(false);
    // Bytes open the gate before a frame is whole: no row until one is decoded.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(r->Summary().samplesTaken, paused);
    // A frame of the wrong protocol decodes to no peak: still no row.
    tables_->counters.FramesDecoded.fetch_add(1);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(r->Summary().samplesTaken, paused);
    tables_->counters.PeaksAssigned.fetch_add(1);  // then it resumes by itself
    ASSERT_TRUE(Eventually([&] { return r->Summary().samplesTaken >= paused + 5; }));
    StopAndWait(*r);
    EXPECT_EQ(ReadLines(file).size(), r->Summary().samplesTaken);
  }
}

TEST_F(RecorderTest, FirstSampleOnlyAfterAFrameDecodedSinceTheLinkOpened) {
  std::atomic<uint64_t> framesAtOpen{7};
  tables_->counters.FramesDecoded = 7;  // the link opened; bytes came, no frame yet
  tables_->counters.PeaksAssigned = 40;
  CsvRecording r(*tables_, SamplingGate{receiveRunning_, dataStale_, &framesAtOpen}, sink_);
  const fs::path file = dir_ / "first.csv";
  ASSERT_TRUE(r.StartRecording(file.string(), 1000.0f).Started());
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(r.Summary().samplesTaken, 0u);
  // Frames that decode to no peak (the wrong protocol) give no row: it
  // would hold only the time, or readings from before.
  tables_->counters.FramesDecoded = 30;
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(r.Summary().samplesTaken, 0u);
  tables_->counters.PeaksAssigned = 41;
  ASSERT_TRUE(Eventually([&] { return r.Summary().samplesTaken >= 3; }));
  StopAndWait(r);
  EXPECT_EQ(ReadLines(file).size(), r.Summary().samplesTaken);
}

// Peaks that reach no sensor leave every channel absent: rows of such
// tables would hold only the time, so none is taken.
TEST_F(RecorderTest, NoRowHoldingOnlyTheTime) {
  for (auto& present : tables_->ChannelPresent) present = 0;
  auto r = MakeRecorder();
  const fs::path file = dir_ / "empty.csv";
  ASSERT_TRUE(r->StartRecording(file.string(), 1000.0f).Started());
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(r->Summary().samplesTaken, 0u);
  tables_->ChannelPresent[2] = 1;
  ASSERT_TRUE(Eventually([&] { return r->Summary().samplesTaken >= 3; }));
  StopAndWait(*r);
  for (const std::string& line : ReadLines(file))
    EXPECT_NE(line.find(",3,"), std::string::npos) << line;
}

TEST_F(RecorderTest, RefusesRatesAboveWhatTheSamplerHolds) {
  auto r = MakeRecorder();
  for (float rate : {kMaxRecordRate * 1.01f, 1e9f, std::numeric_limits<float>::infinity()}) {
    const StartResult s = r->StartRecording((dir_ / "fast.csv").string(), rate);
    EXPECT_EQ(s.outcome, StartOutcome::BadRate) << rate;
    EXPECT_EQ(s.reason, "频率不能超过 10000 Hz.") << rate;
  }
  EXPECT_FALSE(fs::exists(dir_ / "fast.csv"));
  ASSERT_TRUE(r->StartRecording((dir_ / "fast.csv").string(), kMaxRecordRate).Started());
  StopAndWait(*r);
}

// Log rotation moves the file away and asks for a new one; a file deleted
// under the recorder is noticed and replaced. Rows go whole to one file or
// the other, none twice.
TEST_F(RecorderTest, ReopensUnderTheSameNameAfterAMoveOrADeletion) {
  const fs::path file = dir_ / "log.csv";
  auto r = MakeRecorder();
  r->csv.FixedColumns = 0;
  ASSERT_TRUE(r->StartRecording(file.string(), 1000.0f).Started());
  EXPECT_FALSE(r->csv.ReplaceUnlinkedFile());
  ASSERT_TRUE(Eventually([&] { return r->Summary().rowsWritten >= 10; }));
  fs::rename(file, dir_ / "log.csv.1");
  ASSERT_TRUE(r->csv.ReopenFile());
  ASSERT_TRUE(Eventually([&] { return fs::exists(file) && ReadLines(file).size() >= 10; }));
  fs::remove(file);
  std::optional<DeletedFileReport> report;
  ASSERT_TRUE(Eventually([&] { return (report = r->csv.ReplaceUnlinkedFile()).has_value(); }));
  EXPECT_TRUE(report->replaced);
  const std::optional<uint64_t> deleted = report->rows;
  EXPECT_GE(*deleted, 10u);
  ASSERT_TRUE(Eventually([&] { return fs::exists(file) && ReadLines(file).size() >= 10; }));
  StopAndWait(*r);
  const auto moved = ReadLines(dir_ / "log.csv.1");
  const auto last = ReadLines(file);
  ExpectRows(moved, kFreeRowData);
  ExpectRows(last, kFreeRowData);
  EXPECT_EQ(moved.size() + *deleted + last.size(), r->Summary().rowsWritten);
  EXPECT_EQ(r->Summary().rowsWritten, r->Summary().samplesTaken);
  EXPECT_EQ(r->Summary().filesOpened, 3u);
  EXPECT_EQ(r->Summary().rowsInDeletedFiles, *deleted);
}

TEST_F(RecorderTest, BufferedModeOpensFollowUpFilesInTheDirectoryOfSavePath) {
  const fs::path chosenDir = dir_ / "chosen";
  fs::create_directories(chosenDir);
  const fs::path first = dir_ / "typed.csv";  // typed elsewhere than the chosen one
  constexpr int32_t kBank = 40;
  auto r = MakeRecorder(kBank);
  r->csv.FixedColumns = 0;
  r->csv.WriteImmediately = 0;
  r->csv.SetSavePath((chosenDir / "chosen.csv").string());
  ASSERT_TRUE(r->StartRecording(first.string(), 2000.0f).Started());
  ASSERT_TRUE(Eventually([&] { return r->Summary().samplesTaken >= 2 * kBank + 10; }));
  ASSERT_TRUE(Eventually([&] { return ReadLines(first).size() == kBank; }));
  StopAndWait(*r);
  const RecordingSummary s = r->Summary();
  EXPECT_EQ(s.rowsWritten, s.samplesTaken);

  EXPECT_EQ(ReadLines(first).size(), static_cast<size_t>(kBank));
  ExpectRows(ReadLines(first), kFreeRowData);
  // Banks closed within the same second share a follow-up file.
  size_t followUpRows = 0;
  for (const auto& entry : fs::directory_iterator(chosenDir)) {
    EXPECT_TRUE(IsFollowUpName(entry.path().filename().string())) << entry.path();
    const auto lines = ReadLines(entry.path());
    ExpectRows(lines, kFreeRowData);
    followUpRows += lines.size();
  }
  EXPECT_EQ(followUpRows, s.samplesTaken - kBank);
  EXPECT_GE(s.filesOpened, 2u);
}

// A follow-up file that cannot be created must not send rows nowhere: they
// stay in the file already open, and the operator is told.
TEST_F(RecorderTest, UnopenableFollowUpFileKeepsRowsInThePreviousFile) {
  const fs::path first = dir_ / "first.csv";
  constexpr int32_t kBank = 20;
  auto r = MakeRecorder(kBank);
  r->csv.FixedColumns = 0;
  r->csv.WriteImmediately = 0;
  r->csv.SetSavePath((dir_ / "no-such-folder" / "x.csv").string());
  ASSERT_TRUE(r->StartRecording(first.string(), 2000.0f).Started());
  ASSERT_TRUE(Eventually([&] { return r->Summary().samplesTaken >= 3 * kBank; }));
  StopAndWait(*r);
  const RecordingSummary s = r->Summary();
  const auto lines = ReadLines(first);
  EXPECT_EQ(lines.size(), s.samplesTaken);
  ExpectRows(lines, kFreeRowData);
  EXPECT_EQ(s.rowsWritten, s.samplesTaken);
  bool told = false;
  for (const std::string& t : sink_.StatusTexts())
    told = told || t.rfind("Open file failed: ", 0) == 0;
  EXPECT_TRUE(told);
}

TEST_F(RecorderTest, FullSizeBankSwitchesToAFollowUpFileAfter100000Samples) {
  const fs::path first = dir_ / "first.csv";
  auto r = MakeRecorder();
  r->csv.FixedColumns = 0;
  r->csv.WriteImmediately = 0;
  r->csv.SetSavePath(first.string());
  // As fast as the sampler may go: a real bank fills in about 10 s.
  ASSERT_TRUE(r->StartRecording(first.string(), kMaxRecordRate).Started());
  ASSERT_TRUE(Eventually([&] { return r->Summary().rowsWritten >= kRecordBankSamples; }, 120s));
  StopAndWait(*r);
  const RecordingSummary s = r->Summary();
  EXPECT_EQ(ReadLines(first).size(), static_cast<size_t>(kRecordBankSamples));
  size_t rows = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    rows += ReadLines(entry.path()).size();
  EXPECT_EQ(rows, s.rowsWritten);
  EXPECT_EQ(s.rowsWritten, s.samplesTaken);
}

// A writer that cannot keep up (here: a pipe nobody reads) must not lose the
// bank it is writing: the sampler skips samples instead, counts and reports them.
TEST_F(RecorderTest, WriterABankBehindMakesTheSamplerSkipInsteadOfOverwriting) {
  const fs::path fifo = dir_ / "slow.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  constexpr int32_t kBank = 400;  // far more than a pipe holds
  auto r = MakeRecorder(kBank);
  r->csv.WriteImmediately = 0;
  r->csv.SetSavePath((dir_ / "x").string());
  ASSERT_TRUE(r->StartRecording(fifo.string(), kMaxRecordRate).Started());
  ASSERT_TRUE(Eventually([&] { return r->Summary().samplesSkipped > 0; }));
  r->StopRecording();

  // Drain the pipe until the writer has closed it.
  std::string piped;
  char buffer[65536];
  ASSERT_TRUE(Eventually([&] {
    const ssize_t n = read(reader, buffer, sizeof buffer);
    if (n > 0) piped.append(buffer, static_cast<size_t>(n));
    return n == 0 && !r->WorkersRunning();
  }));
  close(reader);
  ASSERT_TRUE(r->WaitUntilStopped(kPatience));
  const RecordingSummary s = r->Summary();
  size_t rows = 0;
  for (size_t p = piped.find("\r\n"); p != std::string::npos; p = piped.find("\r\n", p + 2)) ++rows;
  EXPECT_EQ(rows, static_cast<size_t>(kBank));  // the first bank, whole
  size_t followUp = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    if (entry.path() != fifo) followUp += ReadLines(entry.path()).size();
  }
  EXPECT_EQ(rows + followUp, s.samplesTaken);
  EXPECT_EQ(s.rowsWritten, s.samplesTaken);
  const auto texts = sink_.StatusTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts.back().find(std::to_string(s.samplesSkipped) + " samples skipped"),
            std::string::npos)
      << texts.back();
}

TEST_F(RecorderTest, FirstWriteFailureIsReportedOnceAndRecordingGoesOn) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto r = MakeRecorder();
  ASSERT_TRUE(r->StartRecording("/dev/full", 1000.0f).Started());
  ASSERT_TRUE(Eventually([&] { return r->Summary().rowsLost >= 10; }));
  EXPECT_TRUE(r->Recording());
  StopAndWait(*r);
  int failures = 0;
  for (const std::string& t : sink_.StatusTexts())
    failures += t.rfind("Write failed: /dev/full", 0) == 0;
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(r->Summary().rowsWritten, 0u);
  EXPECT_EQ(r->Summary().rowsLost, r->Summary().samplesTaken);
}

// Buffered rows wait in a bank; a file closed by rotation or by a reopen
// after a move must still hold every row taken before its close, in order,
// and the rows after it go to the next file. Rotation also with small banks,
// so that closes fall across bank switches and follow-up files.
TEST_F(RecorderTest, BufferedRowsTakenBeforeAFileClosesAreInThatFile) {
  for (const bool reopen : {false, true}) {
    SCOPED_TRACE(reopen ? "reopen" : "rotate");
    const fs::path base = dir_ / (reopen ? "reopen" : "rotate");
    const fs::path followUps = base / "follow";
    fs::create_directories(followUps);
    // A reopen follows a move of the named file: no bank switch meanwhile.
    auto r = MakeRecorder(reopen ? kRecordBankSamples : 60);
    r->csv.FixedColumns = 0;
    r->csv.WriteImmediately = 0;
    r->csv.TimeFormat = static_cast<uint8_t>(RecordTimeFormat::EpochNs);
    r->csv.SetSavePath((followUps / "x.csv").string());
    const fs::path file = base / "buf.csv";
    ASSERT_TRUE(r->StartRecording(file.string(), 2000.0f).Started());
    std::vector<fs::path> closed;
    for (int i = 0; i < 8; ++i) {
      const uint64_t before = r->Summary().samplesTaken;
      ASSERT_TRUE(Eventually([&] { return r->Summary().samplesTaken >= before + 25; }));
      const fs::path to = base / ("closed" + std::to_string(i) + ".csv");
      const uint64_t taken = r->Summary().samplesTaken;
      if (reopen) {
        fs::rename(file, to);  // log rotation: moved, then asked to reopen
        ASSERT_TRUE(r->csv.ReopenFile());
      } else {
        ASSERT_TRUE(r->csv.RotateFile(to.string()));
      }
      closed.push_back(to);
      // Every row taken before the close is on disk by now: in this file or,
      // past a bank switch, in the follow-up files.
      EXPECT_GE(r->Summary().rowsWritten, taken) << i;
      EXPECT_FALSE(ReadLines(to).empty()) << to;
    }
    StopAndWait(*r);
    const RecordingSummary s = r->Summary();
    std::vector<fs::path> all = closed;
    all.push_back(file);
    for (const auto& entry : fs::directory_iterator(followUps)) all.push_back(entry.path());
    size_t rows = 0;
    for (const fs::path& p : all) {
      long long previous = 0;
      for (const std::string& line : ReadLines(p)) {
        const long long ns = std::stoll(line.substr(0, line.find(',')));
        EXPECT_GE(ns, previous) << p;
        previous = ns;
        EXPECT_EQ(line.substr(line.find(',') + 1), kFreeRowData) << p;
        ++rows;
      }
    }
    // Each closed file ends before the next one begins.
    for (size_t i = 0; i + 1 < closed.size(); ++i) {
      const auto a = ReadLines(closed[i]);
      const auto b = ReadLines(closed[i + 1]);
      if (a.empty() || b.empty()) continue;
      EXPECT_LE(std::stoll(a.back()), std::stoll(b.front())) << closed[i];
    }
    EXPECT_EQ(rows, s.samplesTaken);
    EXPECT_EQ(s.rowsWritten, s.samplesTaken);
    EXPECT_EQ(s.samplesSkipped, 0u);
  }
}

// The folder of the file removed while recording: the folder and the file
// are made again, and the rows that went into the deleted file are counted
// as gone; while the folder cannot be made (a file has its name) the rows
// are counted at every try and the reason is posted once.
TEST_F(RecorderTest, RemovedFolderIsMadeAgainAndRowsInTheDeletedFileAreCounted) {
  const fs::path folder = dir_ / "out";
  fs::create_directories(folder);
  const fs::path file = folder / "rows.csv";
  auto r = MakeRecorder();
  r->csv.FixedColumns = 0;
  ASSERT_TRUE(r->StartRecording(file.string(), 1000.0f).Started());
  ASSERT_TRUE(Eventually([&] { return r->Summary().rowsWritten >= 10; }));
  fs::remove_all(folder);
  { std::ofstream(folder) << "in the way"; }
  uint64_t gone = 0;
  int tries = 0;
  for (; tries < 3; ++tries) {
    std::this_thread::sleep_for(20ms);
    const auto report = r->csv.ReplaceUnlinkedFile();
    ASSERT_TRUE(report.has_value());
    EXPECT_FALSE(report->replaced);
    EXPECT_EQ(report->error, ENOTDIR) << ErrorText(report->error);
    gone += report->rows;
  }
  EXPECT_GE(gone, 10u);
  EXPECT_EQ(r->Summary().rowsInDeletedFiles, gone);
  fs::remove(folder);
  std::this_thread::sleep_for(20ms);
  const auto report = r->csv.ReplaceUnlinkedFile();
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(report->replaced);
  gone += report->rows;
  ASSERT_TRUE(Eventually([&] { return fs::exists(file) && ReadLines(file).size() >= 10; }));
  StopAndWait(*r);
  const RecordingSummary s = r->Summary();
  EXPECT_EQ(s.rowsInDeletedFiles, gone);
  EXPECT_EQ(ReadLines(file).size() + gone, s.rowsWritten);
  int posted = 0;
  for (const std::string& t : sink_.StatusTexts()) posted += t.rfind("Open file failed: ", 0) == 0;
  EXPECT_EQ(posted, 1);
}

// A file deleted just before the stop is never replaced: its rows are counted
// as gone when it closes.
TEST_F(RecorderTest, RowsOfAFileDeletedBeforeTheStopAreCounted) {
  const fs::path file = dir_ / "late.csv";
  auto r = MakeRecorder();
  ASSERT_TRUE(r->StartRecording(file.string(), 1000.0f).Started());
  ASSERT_TRUE(Eventually([&] { return r->Summary().rowsWritten >= 10; }));
  fs::remove(file);
  StopAndWait(*r);
  EXPECT_EQ(r->Summary().rowsInDeletedFiles, r->Summary().rowsWritten);
}

TEST_F(RecorderTest, CanRecordAgainAfterAStop) {
  auto r = MakeRecorder();
  r->csv.FixedColumns = 0;
  for (const char* name : {"one.csv", "two.csv"}) {
    ASSERT_TRUE(r->StartRecording((dir_ / name).string(), 1000.0f).Started());
    EXPECT_EQ(r->StartRecording((dir_ / name).string(), 1000.0f).outcome,
              StartOutcome::AlreadyRecording);
    ASSERT_TRUE(Eventually([&] { return r->Summary().rowsWritten >= 3; }));
    r->StopRecording();  // no wait: the next start waits for the writer
  }
  ASSERT_TRUE(r->WaitUntilStopped(kPatience));
  EXPECT_GE(ReadLines(dir_ / "one.csv").size(), 3u);
  EXPECT_EQ(ReadLines(dir_ / "two.csv").size(), r->Summary().rowsWritten);
}

// One sampler feeds two writers: the second joins the running sampler, both
// get the same samples, and one stops while the sampler goes on for the
// other. The stopped file holds a run of the other's rows, every one it took.
TEST_F(RecorderTest, TwoWritersOnOneSamplerShareItsSamplesAndOneStopsAlone) {
  CsvWriter first(sink_), second(sink_);
  for (CsvWriter* w : {&first, &second}) {
    w->FixedColumns = 0;
    w->TimeFormat = static_cast<uint8_t>(RecordTimeFormat::EpochNs);  // a distinct time a row
  }
  Sampler sampler(*tables_, SamplingGate{receiveRunning_, dataStale_, nullptr, &deviceLost_}, sink_,
                  {&first, &second});
  const fs::path firstFile = dir_ / "first.csv", secondFile = dir_ / "second.csv";
  ASSERT_TRUE(StartCsvRecording(first, sampler, firstFile.string(), 1000.0f, false).Started());
  ASSERT_TRUE(Eventually([&] { return first.Counts().rowsWritten >= 5; }));
  // The rate given here is not used: the second joins the running sampler.
  ASSERT_TRUE(StartCsvRecording(second, sampler, secondFile.string(), 1.0f, false).Started());
  ASSERT_TRUE(Eventually([&] { return second.Counts().rowsWritten >= 20; }));
  StopCsvRecording(second, sampler, /*samplerGoesOn=*/true);
  ASSERT_TRUE(second.WaitUntilStopped(kPatience));
  EXPECT_TRUE(sampler.Running());
  const uint64_t firstRows = first.Counts().rowsWritten;
  ASSERT_TRUE(Eventually([&] { return first.Counts().rowsWritten >= firstRows + 20; }));
  StopCsvRecording(first, sampler);
  ASSERT_TRUE(sampler.WaitUntilStopped(kPatience));
  ASSERT_TRUE(first.WaitUntilStopped(kPatience));

  const auto all = ReadLines(firstFile);
  const auto part = ReadLines(secondFile);
  EXPECT_EQ(all.size(), first.Counts().samplesTaken);
  EXPECT_EQ(part.size(), second.Counts().samplesTaken);
  EXPECT_EQ(sampler.Counts().samplesTaken, all.size());
  ASSERT_GE(part.size(), 20u);
  const auto at = std::find(all.begin(), all.end(), part.front());
  ASSERT_NE(at, all.end());
  ASSERT_LE(part.size(), static_cast<size_t>(all.end() - at));
  EXPECT_TRUE(std::equal(part.begin(), part.end(), at));
  EXPECT_GE(at - all.begin(), 5) << "the first took rows before the second joined";
  EXPECT_GE(static_cast<size_t>(all.end() - at), part.size() + 20) << "and after it stopped";
}

}  // namespace
}  // namespace fbg::test
