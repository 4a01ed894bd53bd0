#include "recording/recorder.h"

#include <ctime>
#include <system_error>
#include <utility>

#include "core/thread_name.h"
#include "recording/sample_clock.h"

namespace fbg {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kAcquire = std::memory_order_acquire;
constexpr auto kRelease = std::memory_order_release;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kJoinPollInterval{1};

void Post(MessageSink& sink, std::string_view text) { sink.Post(WindowMessage::StatusText, text); }

}  // namespace

Recorder::Recorder(const Tables& tables, SamplingGate gate, MessageSink& sink,
                   int32_t bankSamples)
    : tables_(tables),
      gate_(gate),
      sink_(sink),
      bankSamples_(bankSamples > 0 ? bankSamples : kRecordBankSamples),
      immediateSample_(std::make_unique<RecordSample>()),
      immediateRow_(kMaxRecordRowBytes),
      chunk_(kWriterChunkBytes + kMaxRecordRowBytes) {}

Recorder::~Recorder() {
  StopRecording();
  JoinWorkers();
}

StartResult Recorder::StartRecording(std::string_view path, float rate) {
  if (Recording()) return {StartOutcome::AlreadyRecording, {}};
  if (path.empty()) {
    Post(sink_, kChooseSaveDirectoryText);
    return {StartOutcome::NoPath, std::string(kChooseSaveDirectoryText)};
  }
  if (!(rate > 0.0f)) return {StartOutcome::BadRate, std::string(kSetValidRateText)};
  if (!WaitUntilStopped(kRestartWait)) {
    return {StartOutcome::StillWriting, std::string(kStillWritingText)};
  }
  if (!banks_.Allocate(bankSamples_)) {
    Post(sink_, "Not enough memory for the recording banks.");
    return {StartOutcome::NoMemory, {}};
  }
  samplesTaken_ = 0;
  rowsWritten_ = 0;
  rowsLost_ = 0;
  samplesSkipped_ = 0;
  filesOpened_ = 0;
  missedDeadlines_ = 0;
  writeFailureReported_ = false;
  if (!OpenRecordFile(std::string(path))) {
    banks_.Release();
    return {StartOutcome::OpenFailed, {}};
  }
  saveFrequency_ = rate;
  samplerDone_.store(false, kRelease);
  writerDone_.store(false, kRelease);
  RecordingOn.store(1, kRelease);
  try {
    writer_ = std::thread(&Recorder::BankWriter, this);
  } catch (const std::system_error&) {
    RecordingOn.store(0, kRelease);
    samplerDone_.store(true, kRelease);
    writerDone_.store(true, kRelease);
    file_.Close();
    banks_.Release();
    Post(sink_, "Cannot start the recording threads.");
    return {StartOutcome::NoMemory, {}};
  }
  try {
    sampler_ = std::thread(&Recorder::SampleWorker, this);
  } catch (const std::system_error&) {
    // The writer sees the stop, finds no samples and closes the file.
    RecordingOn.store(0, kRelease);
    samplerDone_.store(true, kRelease);
    samplerDone_.notify_all();
    JoinWorkers();
    Post(sink_, "Cannot start the recording threads.");
    return {StartOutcome::NoMemory, {}};
  }
  return {StartOutcome::Started, {}};
}

void Recorder::StopRecording() { RecordingOn.store(0, kRelease); }

bool Recorder::WaitUntilStopped(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!writerDone_.load(kAcquire)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kJoinPollInterval);
  }
  JoinWorkers();
  return true;
}

void Recorder::JoinWorkers() {
  if (sampler_.joinable()) sampler_.join();
  if (writer_.joinable()) writer_.join();
}

RecordingSummary Recorder::Summary() const {
  RecordingSummary s;
  s.samplesTaken = samplesTaken_.load(kRelaxed);
  s.rowsWritten = rowsWritten_.load(kRelaxed);
  s.rowsLost = rowsLost_.load(kRelaxed);
  s.samplesSkipped = samplesSkipped_.load(kRelaxed);
  s.filesOpened = filesOpened_.load(kRelaxed);
  s.missedDeadlines = missedDeadlines_.load(kRelaxed);
  return s;
}

void Recorder::SetSavePath(std::string path) {
  std::lock_guard lock(savePathMutex_);
  savePath_ = std::move(path);
}

std::string Recorder::SavePath() const {
  std::lock_guard lock(savePathMutex_);
  return savePath_;
}

// Opens the new file before closing the old one, so that a follow-up file
// that cannot be created leaves the rows going to the previous file instead
// of nowhere.
bool Recorder::OpenRecordFile(const std::string& path) {
  if (path.empty()) {
    Post(sink_, kEnterSavePathText);
    return false;
  }
  // Clearing the status would also hide a write failure reported earlier in
  // this recording; keep that one visible.
  if (!writeFailureReported_.load(kRelaxed)) Post(sink_, "");
  RecordFile next;
  if (!next.Open(path)) {
    Post(sink_, "Open file failed: " + path + ": " + ErrorText(next.LastError()));
    return false;
  }
  std::lock_guard lock(fileMutex_);
  if (file_.IsOpen() && !file_.Close()) ReportWriteFailure(file_.LastError(), file_.Path());
  file_ = std::move(next);
  filesOpened_.fetch_add(1, kRelaxed);
  return true;
}

void Recorder::OpenFollowUpFile() {
  const RecordTime now = LocalTimeOf(std::time(nullptr));
  OpenRecordFile(FollowUpFileName(SavePath(), now));
}

bool Recorder::SamplingAllowed() const {
  return gate_.ReceiveRunning.load(kRelaxed) == 1 && gate_.DataStale.load(kRelaxed) == 0;
}

void Recorder::SampleWorker() {
  NameThisThread(kSamplerThreadName);
  SampleClock::TightenTimerSlack();
  SampleClock clock(SamplePeriod(saveFrequency_));
  RecordClock recordClock;
  bool paused = true;
  while (Recording()) {
    if (!SamplingAllowed()) {
      // Recording stays on and resumes by itself when data return.
      paused = true;
      SleepUntil(Clock::now() + kPausePollInterval, RecordingOn);
      continue;
    }
    if (paused) {
      clock.Restart(Clock::now());
      paused = false;
    }
    TakeSample(recordClock);
    if (!clock.WaitNext(RecordingOn)) break;
  }
  missedDeadlines_.store(clock.MissedDeadlines(), kRelaxed);
  samplerDone_.store(true, kRelease);
  samplerDone_.notify_all();
}

void Recorder::TakeSample(RecordClock& clock) {
  const RecordTime time = clock.Now();
  if (WriteImmediately.load(kRelaxed) != 0) {
    TakeSnapshot(tables_, time, *immediateSample_);
    const size_t size =
        FormatRecordRow(*immediateSample_, FixedColumns.load(kRelaxed) != 0, immediateRow_.data());
    samplesTaken_.fetch_add(1, kRelaxed);
    std::lock_guard lock(fileMutex_);
    WriteRows(immediateRow_.data(), size, 1);
    return;
  }
  // Only the sampler changes RecordBank and the count of the bank it fills.
  int bank = banks_.RecordBank.load(kRelaxed);
  int32_t n = banks_.count[bank].load(kRelaxed);
  if (n >= banks_.Capacity()) {
    if (!TrySwitchBank(bank)) {
      samplesSkipped_.fetch_add(1, kRelaxed);
      return;
    }
    bank = 1 - bank;
    n = 0;
  }
  TakeSnapshot(tables_, time, banks_.Samples(bank)[n]);
  banks_.count[bank].store(n + 1, kRelease);
  samplesTaken_.fetch_add(1, kRelaxed);
  if (n + 1 == banks_.Capacity()) TrySwitchBank(bank);
}

bool Recorder::TrySwitchBank(int fullBank) {
  const int other = 1 - fullBank;
  // The other bank is free only once the writer has emptied it.
  if (banks_.count[other].load(kAcquire) != 0) return false;
  banks_.RecordBank.store(other, kRelease);
  return true;
}

void Recorder::BankWriter() {
  NameThisThread(kBankWriterThreadName);
  int last = banks_.RecordBank.load(kAcquire);
  while (Recording()) {
    SleepUntil(Clock::now() + kBankWriterPollInterval, RecordingOn);
    const int current = banks_.RecordBank.load(kAcquire);
    if (current == last) continue;
    WriteBank(last);  // the sampler has switched away from it: it is full
    last = current;
    OpenFollowUpFile();
  }

  // Nothing is closed while the sampler may still write a row.
  samplerDone_.wait(false, kAcquire);
  const int current = banks_.RecordBank.load(kAcquire);
  const int older = 1 - current;
  if (banks_.count[older].load(kAcquire) > 0) {
    WriteBank(older);
    if (banks_.count[current].load(kAcquire) > 0) OpenFollowUpFile();
  }
  if (banks_.count[current].load(kAcquire) > 0) WriteBank(current);
  {
    std::lock_guard lock(fileMutex_);
    if (!file_.Close()) ReportWriteFailure(file_.LastError(), file_.Path());
  }
  banks_.Release();
  const uint64_t skipped = samplesSkipped_.load(kRelaxed);
  if (skipped > 0) {
    Post(sink_, "Recording stopped: " + std::to_string(skipped) +
                    " samples skipped (the writer was a whole bank behind).");
  }
  writerDone_.store(true, kRelease);
}

void Recorder::WriteBank(int bank) {
  const int32_t n = banks_.count[bank].load(kAcquire);
  const RecordSample* samples = banks_.Samples(bank);
  char* chunk = chunk_.data();
  size_t used = 0;
  uint64_t rows = 0;
  for (int32_t i = 0; i < n; ++i) {
    used += FormatRecordRow(samples[i], FixedColumns.load(kRelaxed) != 0, chunk + used);
    ++rows;
    if (used >= kWriterChunkBytes || i + 1 == n) {
      std::lock_guard lock(fileMutex_);
      WriteRows(chunk, used, rows);
      used = 0;
      rows = 0;
    }
  }
  banks_.count[bank].store(0, kRelease);
}

void Recorder::WriteRows(const char* data, size_t size, uint64_t rows) {
  if (file_.Write(data, size)) {
    rowsWritten_.fetch_add(rows, kRelaxed);
    return;
  }
  rowsLost_.fetch_add(rows, kRelaxed);
  ReportWriteFailure(file_.LastError(), file_.Path());
}

void Recorder::ReportWriteFailure(int error, const std::string& path) {
  if (writeFailureReported_.exchange(true, kRelaxed)) return;
  Post(sink_, "Write failed: " + path + ": " + ErrorText(error) + " (recording goes on).");
}

}  // namespace fbg
