#include "recording/recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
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
      header_(kMaxRecordHeaderBytes),
      immediateSample_(std::make_unique<RecordSample>()),
      immediateRow_(kMaxRecordRowBytes),
      chunk_(kWriterChunkBytes + kMaxRecordRowBytes) {}

Recorder::~Recorder() {
  StopRecording();
  JoinWorkers();
}

StartResult Recorder::StartRecording(std::string_view path, float rate) {
  if (Recording()) return {StartOutcome::AlreadyRecording, {}};
  // The last run's sampler may still read withoutFile_ until it has stopped.
  const bool withoutFile = WithoutFile.load(kRelaxed) != 0 && tap_ != nullptr;
  if (path.empty() && !withoutFile) {
    Post(sink_, kChooseSaveDirectoryText);
    return {StartOutcome::NoPath, std::string(kChooseSaveDirectoryText)};
  }
  const bool everyFrame = EveryFrame.load(kRelaxed) != 0;  // the rate is not used then
  if (!everyFrame && !(rate > 0.0f)) return {StartOutcome::BadRate, std::string(kSetValidRateText)};
  if (!everyFrame && rate > kMaxRecordRate) {
    return {StartOutcome::BadRate, std::string(kRateTooHighText)};
  }
  if (!WaitUntilStopped(kRestartWait)) {
    return {StartOutcome::StillWriting, std::string(kStillWritingText)};
  }
  withoutFile_ = withoutFile;
  bool allocated = false;
  {
    std::lock_guard banks(bankMutex_);
    allocated = everyFrame ? frames_.Allocate() : banks_.Allocate(bankSamples_);
  }
  if (!allocated) {
    Post(sink_, "Not enough memory for the recording banks.");
    return {StartOutcome::NoMemory, {}};
  }
  samplesTaken_ = 0;
  rowsWritten_ = 0;
  rowsAtFileOpen_ = 0;
  rowsLost_ = 0;
  samplesSkipped_ = 0;
  filesOpened_ = 0;
  missedDeadlines_ = 0;
  framesOffered_ = 0;
  rowsInDeletedFiles_ = 0;
  replaceFailureReported_ = false;
  peaksAtStart_.store(tables_.counters.PeaksAssigned.load(kAcquire), kRelaxed);
  writeFailureReported_ = false;
  if (!withoutFile_ && !OpenRecordFile(std::string(path))) {
    banks_.Release();
    frames_.Release();
    return {StartOutcome::OpenFailed, {}};
  }
  saveFrequency_ = rate;
  samplerDone_.store(everyFrame, kRelease);
  writerDone_.store(false, kRelease);
  everyFrameRun_.store(everyFrame, kRelease);
  RecordingOn.store(1, std::memory_order_seq_cst);
  try {
    writer_ = everyFrame ? std::thread(&Recorder::FrameWriter, this)
                         : std::thread(&Recorder::BankWriter, this);
  } catch (const std::system_error&) {
    RecordingOn.store(0, std::memory_order_seq_cst);
    everyFrameRun_.store(false, kRelease);
    while (producerBusy_.load(std::memory_order_seq_cst)) std::this_thread::yield();
    samplerDone_.store(true, kRelease);
    writerDone_.store(true, kRelease);
    file_.Close();
    banks_.Release();
    frames_.Release();
    Post(sink_, "Cannot start the recording threads.");
    return {StartOutcome::NoMemory, {}};
  }
  if (everyFrame) return {StartOutcome::Started, {}};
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

// seq_cst: FrameDecoded raises producerBusy_ and then reads RecordingOn; the
// writer, after this store, waits for producerBusy_ to fall. One of the two
// always sees the other's store, so no frame is queued after the last drain.
void Recorder::StopRecording() { RecordingOn.store(0, std::memory_order_seq_cst); }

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
  s.framesOverflowed = frames_.Overflowed();
  s.queueHighWater = frames_.HighWater();
  s.framesOffered = framesOffered_.load(kRelaxed);
  s.rowsInDeletedFiles = rowsInDeletedFiles_.load(kRelaxed);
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
  SwapFile(next);
  return true;
}

uint64_t Recorder::SwapFile(RecordFile& next) {
  const uint64_t rowsInOld = RowsSinceFileOpen();
  CloseFile(rowsInOld);
  file_ = std::move(next);
  // A file that already holds rows (appended to) keeps its first line.
  headerPending_ = Header.load(kRelaxed) != 0 && file_.Size() == 0;
  filesOpened_.fetch_add(1, kRelaxed);
  return rowsInOld;
}

uint64_t Recorder::RowsSinceFileOpen() {
  const uint64_t written = rowsWritten_.load(kRelaxed);
  const uint64_t rows = written - rowsAtFileOpen_;
  rowsAtFileOpen_ = written;
  return rows;
}

void Recorder::CloseFile(uint64_t rowsSinceCounted) {
  // Rows that went into a file without a name are gone with it.
  if (file_.IsOpen() && file_.Unlinked()) rowsInDeletedFiles_.fetch_add(rowsSinceCounted, kRelaxed);
  if (!file_.Close()) ReportWriteFailure(file_.LastError(), file_.Path());
}

void Recorder::WriteTakenSamples() {
  if (!banks_.Allocated() || withoutFile_) return;
  // A consistent view: the sampler cannot switch back to a bank before it
  // has been emptied, which needs bankMutex_, so an unchanged RecordBank
  // means only its bank grew meanwhile. Samples of the older bank came first.
  int current = 0;
  int32_t older = 0;
  int32_t newer = 0;
  do {
    current = banks_.RecordBank.load(kAcquire);
    older = banks_.count[1 - current].load(kAcquire);
    newer = banks_.count[current].load(kAcquire);
  } while (banks_.RecordBank.load(kAcquire) != current);
  WriteBank(1 - current, older, false);
  WriteBank(current, newer, false);
}

bool Recorder::ReopenFile() {
  if (!Recording()) return false;
  std::lock_guard banks(bankMutex_);
  WriteTakenSamples();  // the file being closed gets every row taken so far
  std::string path;
  {
    std::lock_guard lock(fileMutex_);
    path = file_.Path();
  }
  return OpenRecordFile(path);
}

bool Recorder::RotateFile(const std::string& rotatedPath) {
  if (!Recording()) return false;
  std::lock_guard banks(bankMutex_);
  {
    // A file deleted under us is replaced by ReplaceUnlinkedFile, not renamed.
    std::lock_guard lock(fileMutex_);
    if (!file_.IsOpen() || file_.Unlinked()) return false;
  }
  WriteTakenSamples();  // the file being closed gets every row taken so far
  std::lock_guard lock(fileMutex_);
  if (!file_.IsOpen()) return false;
  const std::string path = file_.Path();
  if (std::rename(path.c_str(), rotatedPath.c_str()) != 0) {
    Post(sink_, "Rotation failed: " + path + " -> " + rotatedPath + ": " + ErrorText(errno));
    return false;
  }
  RecordFile next;
  if (!next.Open(path)) {
    const int e = next.LastError();
    std::rename(rotatedPath.c_str(), path.c_str());
    Post(sink_, "Open file failed: " + path + ": " + ErrorText(e));
    return false;
  }
  SwapFile(next);
  return true;
}

std::optional<DeletedFileReport> Recorder::ReplaceUnlinkedFile() {
  if (!Recording()) return std::nullopt;
  std::lock_guard lock(fileMutex_);
  if (!file_.IsOpen() || !file_.Unlinked()) return std::nullopt;
  DeletedFileReport report;
  RecordFile next;
  bool opened = next.Open(file_.Path());
  int error = next.LastError();
  // Its folder may have gone with it: made again where the user may.
  if (!opened && error == ENOENT && CreateParentFolders(file_.Path(), &error)) {
    opened = next.Open(file_.Path());
    error = next.LastError();
  }
  if (!opened) {
    // The rows keep going into the deleted file until its name can be made
    // again; they are counted as gone at every call.
    report.rows = RowsSinceFileOpen();
    report.error = error;
    rowsInDeletedFiles_.fetch_add(report.rows, kRelaxed);
    if (!replaceFailureReported_) {
      replaceFailureReported_ = true;
      Post(sink_, "Open file failed: " + file_.Path() + ": " + ErrorText(error));
    }
    return report;
  }
  replaceFailureReported_ = false;
  report.rows = SwapFile(next);
  report.replaced = true;
  return report;
}

int64_t Recorder::FileSize() {
  std::lock_guard lock(fileMutex_);
  return file_.IsOpen() ? file_.Size() : -1;
}

void Recorder::OpenFollowUpFile() {
  if (withoutFile_) return;
  const RecordTime now = LocalTimeOf(std::time(nullptr));
  OpenRecordFile(FollowUpFileName(SavePath(), now));
}

bool Recorder::AnyChannelPresent() const {
  for (const auto& present : tables_.ChannelPresent) {
    if (present.load(kRelaxed) != 0) return true;
  }
  return false;
}

bool Recorder::SamplingAllowed() const {
  return gate_.ReceiveRunning.load(kRelaxed) == 1 && gate_.DataStale.load(kRelaxed) == 0 &&
         (gate_.DeviceLost == nullptr || gate_.DeviceLost->load(kRelaxed) == 0);
}

void Recorder::SampleWorker() {
  NameThisThread(kSamplerThreadName);
  SampleClock::TightenTimerSlack();
  SampleClock clock(SamplePeriod(saveFrequency_));
  RecordClock recordClock;
  bool paused = true;
  // Bytes may arrive (and open the gate) well before they form a frame; a row
  // taken then would hold stale or no readings.
  bool pausedOnce = false;     // the gate closed since the last sample
  uint64_t framesAtPause = 0;  // FramesDecoded when it did
  // A caller that knows when its link opened gets its first sample only
  // after a peak has been assigned in this recording; everyone gets the
  // next one after a pause only after a peak assigned since.
  bool peakNeeded = gate_.FramesAtLinkOpen != nullptr;
  uint64_t peaksAtMark = peaksAtStart_.load(kRelaxed);
  while (Recording()) {
    const uint64_t frames = tables_.counters.FramesDecoded.load(kAcquire);
    const uint64_t peaks = tables_.counters.PeaksAssigned.load(kAcquire);
    if (!SamplingAllowed()) {
      // Recording stays on and resumes by itself when data return.
      if (!paused) {
        pausedOnce = true;
        framesAtPause = frames;
        peakNeeded = true;
        peaksAtMark = peaks;
      }
      paused = true;
      SleepUntil(Clock::now() + kPausePollInterval, RecordingOn);
      continue;
    }
    const bool frameSinceOpen =
        gate_.FramesAtLinkOpen == nullptr || frames > gate_.FramesAtLinkOpen->load(kAcquire);
    const bool frameSincePause = !pausedOnce || frames > framesAtPause;
    const bool peakSinceMark = !peakNeeded || peaks > peaksAtMark;
    // A row without any channel would hold only the time.
    if (!frameSinceOpen || !frameSincePause || !peakSinceMark || !AnyChannelPresent()) {
      SleepUntil(Clock::now() + kPausePollInterval, RecordingOn);
      continue;
    }
    pausedOnce = false;
    peakNeeded = false;
    if (paused) {
      clock.Restart(Clock::now());
      paused = false;
    }
    TakeSample(recordClock);
    const bool go = clock.WaitNext(RecordingOn);
    missedDeadlines_.store(clock.MissedDeadlines(), kRelaxed);
    if (!go) break;
  }
  missedDeadlines_.store(clock.MissedDeadlines(), kRelaxed);
  samplerDone_.store(true, kRelease);
  samplerDone_.notify_all();
}

void Recorder::TakeSample(RecordClock& clock) {
  const RecordTime time = clock.Now();
  if (WriteImmediately.load(kRelaxed) != 0 || withoutFile_) {
    TakeSnapshot(tables_, time, *immediateSample_);
    if (tap_ != nullptr) tap_->Sampled(*immediateSample_);
    if (withoutFile_) {
      samplesTaken_.fetch_add(1, kRelaxed);
      return;
    }
    const size_t size = FormatRecordRow(*immediateSample_, FixedColumns.load(kRelaxed) != 0,
                                        immediateRow_.data(), RowTimeFormat());
    samplesTaken_.fetch_add(1, kRelaxed);
    std::lock_guard lock(fileMutex_);
    WriteRows(immediateRow_.data(), size, 1, immediateSample_.get());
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
  if (tap_ != nullptr) tap_->Sampled(banks_.Samples(bank)[n]);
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
    std::lock_guard banks(bankMutex_);
    // The sampler has switched away from it: it is full.
    WriteBank(last, banks_.count[last].load(kAcquire), true);
    last = current;
    OpenFollowUpFile();
  }

  // Nothing is closed while the sampler may still write a row.
  samplerDone_.wait(false, kAcquire);
  std::lock_guard banks(bankMutex_);
  const int current = banks_.RecordBank.load(kAcquire);
  const int older = 1 - current;
  if (banks_.count[older].load(kAcquire) > 0) {
    WriteBank(older, banks_.count[older].load(kAcquire), true);
    if (banks_.count[current].load(kAcquire) > 0) OpenFollowUpFile();
  }
  if (banks_.count[current].load(kAcquire) > 0) {
    WriteBank(current, banks_.count[current].load(kAcquire), true);
  }
  {
    std::lock_guard lock(fileMutex_);
    CloseFile(RowsSinceFileOpen());
  }
  banks_.Release();
  const uint64_t skipped = samplesSkipped_.load(kRelaxed);
  if (skipped > 0) {
    Post(sink_, "Recording stopped: " + std::to_string(skipped) +
                    " samples skipped (the writer was a whole bank behind).");
  }
  writerDone_.store(true, kRelease);
}

void Recorder::WriteBank(int bank, int32_t upTo, bool handBack) {
  const RecordSample* samples = banks_.Samples(bank);
  char* chunk = chunk_.data();
  size_t used = 0;
  uint64_t rows = 0;
  const int32_t n = upTo;
  for (int32_t i = banks_.written[bank]; i < n; ++i) {
    used += FormatRecordRow(samples[i], FixedColumns.load(kRelaxed) != 0, chunk + used,
                            RowTimeFormat());
    ++rows;
    if (used >= kWriterChunkBytes || i + 1 == n) {
      std::lock_guard lock(fileMutex_);
      WriteRows(chunk, used, rows, &samples[i + 1 - static_cast<int32_t>(rows)]);
      used = 0;
      rows = 0;
    }
  }
  banks_.written[bank] = std::max(banks_.written[bank], n);
  if (handBack) {
    banks_.written[bank] = 0;
    banks_.count[bank].store(0, kRelease);
  }
}

void Recorder::FrameDecoded() noexcept {
  if (!everyFrameRun_.load(kAcquire)) return;
  producerBusy_.store(true, std::memory_order_seq_cst);
  // Frames before the first peak of the recording (a wrong protocol decodes
  // none) would give rows holding only the time.
  if (RecordingOn.load(std::memory_order_seq_cst) == 1 &&
      tables_.modes.DeviceMode.load(kRelaxed) == kWavelengthMode &&
      tables_.counters.PeaksAssigned.load(kRelaxed) > peaksAtStart_.load(kRelaxed) &&
      AnyChannelPresent()) {
    framesOffered_.fetch_add(1, kRelaxed);
    if (RecordSample* slot = frames_.Reserve()) {
      TakeSnapshot(tables_, frameClock_.Now(), *slot);
      frames_.Publish();
      samplesTaken_.fetch_add(1, kRelaxed);
    }
  }
  producerBusy_.store(false, kRelease);
}

void Recorder::DrainFrames() {
  char* chunk = chunk_.data();
  for (uint32_t ready = frames_.Ready(); ready > 0; ready = frames_.Ready()) {
    if (withoutFile_) {
      for (uint32_t i = 0; i < ready; ++i) tap_->Sampled(frames_.At(i));
      frames_.Pop(ready);
      continue;
    }
    size_t used = 0;
    uint32_t rows = 0;
    while (rows < ready && used < kWriterChunkBytes) {
      if (tap_ != nullptr) tap_->Sampled(frames_.At(rows));
      used += FormatRecordRow(frames_.At(rows), FixedColumns.load(kRelaxed) != 0, chunk + used,
                              RowTimeFormat());
      ++rows;
    }
    {
      std::lock_guard lock(fileMutex_);
      WriteRows(chunk, used, rows, &frames_.At(0));
    }
    frames_.Pop(rows);
  }
}

void Recorder::FrameWriter() {
  NameThisThread(kFrameWriterThreadName);
  while (Recording()) {
    DrainFrames();
    SleepUntil(Clock::now() + kFrameWriterPollInterval, RecordingOn);
  }
  // After the stop no frame is queued once a producer inside FrameDecoded
  // has left it; then the last frames are written.
  while (producerBusy_.load(std::memory_order_seq_cst)) std::this_thread::yield();
  DrainFrames();
  everyFrameRun_.store(false, kRelease);
  {
    std::lock_guard lock(fileMutex_);
    CloseFile(RowsSinceFileOpen());
  }
  frames_.Release();  // a late producer sees the stop and never reaches the ring
  const uint64_t overflowed = frames_.Overflowed();
  if (overflowed > 0) {
    Post(sink_, "Recording stopped: " + std::to_string(overflowed) +
                    " frames not recorded (the writer was a whole queue behind).");
  }
  writerDone_.store(true, kRelease);
}

void Recorder::WriteRows(const char* data, size_t size, uint64_t rows, const RecordSample* first) {
  if (headerPending_ && first != nullptr) {
    headerPending_ = false;
    const size_t n = FormatRecordHeader(*first, FixedColumns.load(kRelaxed) != 0, header_.data());
    if (file_.WriteWholeLines(header_.data(), n) != n) {
      ReportWriteFailure(file_.LastError(), file_.Path());
    }
  }
  const size_t kept = file_.WriteWholeLines(data, size);
  if (kept == size) {
    rowsWritten_.fetch_add(rows, kRelaxed);
    return;
  }
  // A failed write leaves only whole rows behind; the rest are lost.
  const auto whole = static_cast<uint64_t>(std::count(data, data + kept, '\n'));
  rowsWritten_.fetch_add(whole, kRelaxed);
  rowsLost_.fetch_add(rows - std::min(whole, rows), kRelaxed);
  ReportWriteFailure(file_.LastError(), file_.Path());
}

void Recorder::ReportWriteFailure(int error, const std::string& path) {
  if (writeFailureReported_.exchange(true, kRelaxed)) return;
  Post(sink_, "Write failed: " + path + ": " + ErrorText(error) + " (recording goes on).");
}

}  // namespace fbg
