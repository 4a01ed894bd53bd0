/*
 * Writes sampled rows to a CSV file, either straight from the sampler's side or through two banks
 * that a writer thread empties. Sampled runs inside gate_: every frame, or while WriteImmediately
 * is set, rows are formatted and written under fileMutex_; otherwise PutIntoBank fills RecordBank
 * and switches to the other bank once that one is full and emptied. BankWriter polls RecordBank,
 * writes the bank left behind, hands it back by zeroing its count and opens a follow-up file. On
 * stop it waits for the gate to be done, writes what the banks still hold, older first, closes the
 * file and sets writerDone_, which Start waits on.
 */
#include "recording/csv_writer.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "core/thread_name.h"
#include "sample/sample_clock.h"

namespace fbg {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kAcquire = std::memory_order_acquire;
constexpr auto kRelease = std::memory_order_release;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kJoinPollInterval{1};

void Post(MessageSink& sink, std::string_view text) { sink.Post(WindowMessage::StatusText, text); }

// Said on the status line and handed back alike.
StartResult Refused(MessageSink& sink, StartOutcome outcome, std::string_view reason) {
  Post(sink, reason);
  return {outcome, std::string(reason)};
}

}  // namespace

// A non-positive bankSamples falls back to kRecordBankSamples; each chunk has kMaxRecordRowBytes
// beyond kWriterChunkBytes because it is only flushed once a row has taken it to kWriterChunkBytes
// or more.
CsvWriter::CsvWriter(MessageSink& sink, int32_t bankSamples)
    : sink_(sink),
      bankSamples_(bankSamples > 0 ? bankSamples : kRecordBankSamples),
      header_(kMaxRecordHeaderBytes),
      directChunk_(kWriterChunkBytes + kMaxRecordRowBytes),
      bankChunk_(kWriterChunkBytes + kMaxRecordRowBytes) {}

CsvWriter::~CsvWriter() {
  StopRecording();
  if (writer_.joinable()) writer_.join();
}

StartResult CsvWriter::Start(std::string_view path, bool everyFrame) {
  if (Recording()) return {StartOutcome::AlreadyRecording, {}};
  if (path.empty()) return Refused(sink_, StartOutcome::NoPath, kChooseSaveDirectoryText);
  // A previous recording's thread may still be writing; this waits up to kRestartWait, and the
  // join inside frees writer_ for the new thread.
  if (!WaitUntilStopped(kRestartWait)) {
    return {StartOutcome::StillWriting, std::string(kStillWritingText)};
  }
  // Every frame the rows are written as they come: no banks.
  bool allocated = true;
  if (!everyFrame) {
    std::lock_guard banks(bankMutex_);
    allocated = banks_.Allocate(bankSamples_);
  }
  if (!allocated) return Refused(sink_, StartOutcome::NoMemory, kNoMemoryText);
  samplesTaken_ = 0;
  rowsWritten_ = 0;
  rowsAtFileOpen_ = 0;
  rowsLost_ = 0;
  samplesSkipped_ = 0;
  filesOpened_ = 0;
  rowsInDeletedFiles_ = 0;
  replaceFailureReported_ = false;
  writeFailureReported_ = false;
  if (const Status opened = OpenRecordFile(std::string(path)); !opened) {
    banks_.Release();
    return {StartOutcome::OpenFailed, opened.Reason()};
  }
  everyFrame_ = everyFrame;
  // writerDone_ and RecordingOn are set before the gate opens and the thread starts, so
  // WaitUntilStopped cannot see the old true value while this recording runs.
  writerDone_.store(false, kRelease);
  RecordingOn.store(1, kRelease);
  gate_.Open();
  try {
    writer_ = std::thread(&CsvWriter::BankWriter, this);
  } catch (const std::system_error&) {
    RecordingOn.store(0, kRelease);
    gate_.Close();
    while (!gate_.Done()) std::this_thread::yield();
    FinishFile();
    banks_.Release();
    writerDone_.store(true, kRelease);
    return Refused(sink_, StartOutcome::NoMemory, kNoThreadText);
  }
  return {};
}

void CsvWriter::StopRecording(CsvStop at) {
  RecordingOn.store(0, kRelease);
  // WithSampler leaves the gate open until SamplingEnded, so batches the sampler still hands over
  // reach the file; Now closes it at once.
  if (at == CsvStop::WithSampler) {
    gate_.CloseWhenSamplingEnds();
  } else {
    gate_.Close();
  }
}

void CsvWriter::SamplingEnded() { gate_.SamplingEnded(); }

// Polls every kJoinPollInterval; on timeout the thread is left running and not joined.
bool CsvWriter::WaitUntilStopped(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!writerDone_.load(kAcquire)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kJoinPollInterval);
  }
  if (writer_.joinable()) writer_.join();
  return true;
}

CsvCounts CsvWriter::Counts() const {
  CsvCounts c;
  c.samplesTaken = samplesTaken_.load(kRelaxed);
  c.rowsWritten = rowsWritten_.load(kRelaxed);
  c.rowsLost = rowsLost_.load(kRelaxed);
  c.samplesSkipped = samplesSkipped_.load(kRelaxed);
  c.filesOpened = filesOpened_.load(kRelaxed);
  c.rowsInDeletedFiles = rowsInDeletedFiles_.load(kRelaxed);
  return c;
}

void CsvWriter::Sampled(const SampleBatch& batch) {
  if (!gate_.Enter()) return;
  if (everyFrame_ || WriteImmediately.load(kRelaxed) != 0) {
    WriteDirect(batch);
  } else {
    for (uint32_t i = 0; i < batch.Size(); ++i) PutIntoBank(batch[i]);
  }
  gate_.Leave();
}

void CsvWriter::WriteDirect(const SampleBatch& batch) {
  char* chunk = directChunk_.data();
  size_t used = 0;
  uint32_t rows = 0;
  const uint32_t n = batch.Size();
  for (uint32_t i = 0; i < n; ++i) {
    used += FormatRecordRow(batch[i], FixedColumnsOn(), chunk + used, RowTimeFormat());
    ++rows;
    samplesTaken_.fetch_add(1, kRelaxed);
    // A chunk is written when it reaches kWriterChunkBytes or at the batch's end; its first sample
    // is batch[i + 1 - rows], e.g. i = 5 with 3 rows gives batch[3].
    if (used >= kWriterChunkBytes || i + 1 == n) {
      std::lock_guard lock(fileMutex_);
      WriteRows(chunk, used, rows, &batch[i + 1 - rows]);
      used = 0;
      rows = 0;
    }
  }
}

void CsvWriter::PutIntoBank(const RecordSample& sample) {
  // Only the sampler's side changes RecordBank and the count of the bank it fills.
  int bank = banks_.RecordBank.load(kRelaxed);
  int32_t n = banks_.count[bank].load(kRelaxed);
  // The bank is full: the sample goes to the other bank if the writer has emptied it, otherwise it
  // is skipped and counted.
  if (n >= banks_.Capacity()) {
    if (!TrySwitchBank(bank)) {
      samplesSkipped_.fetch_add(1, kRelaxed);
      return;
    }
    bank = 1 - bank;
    n = 0;
  }
  banks_.Samples(bank)[n] = sample;
  // The release store publishes the sample before the writer reads the count with acquire.
  banks_.count[bank].store(n + 1, kRelease);
  samplesTaken_.fetch_add(1, kRelaxed);
  // Switching as soon as the bank fills lets the writer see the change at its next poll; if the
  // other bank is not yet free, the next sample tries again.
  if (n + 1 == banks_.Capacity()) TrySwitchBank(bank);
}

bool CsvWriter::TrySwitchBank(int fullBank) {
  const int other = 1 - fullBank;
  // The other bank is free only once the writer has emptied it.
  if (banks_.count[other].load(kAcquire) != 0) return false;
  banks_.RecordBank.store(other, kRelease);
  return true;
}

void CsvWriter::BankWriter() {
  NameThisThread(kBankWriterThreadName);
  const bool banked = banks_.Allocated();
  // The bank filled first (Allocate), not the one filled when this thread
  // gets to run: on a busy machine the sampler's side may have switched
  // already, and that full bank would then never be written.
  int last = 0;
  while (gate_.IsOpen()) {
    SleepUntil(Clock::now() + kBankWriterPollInterval, gate_.OpenFlag());
    const int current = banks_.RecordBank.load(kAcquire);
    // Without banks (every frame) the loop only waits for the gate to close.
    if (!banked || current == last) continue;
    std::lock_guard banks(bankMutex_);
    // The sampler's side has switched away from it: it is full.
    WriteBank(last, banks_.count[last].load(kAcquire), true);
    last = current;
    OpenFollowUpFile();
  }

  // Nothing is closed while the sampler may still be handing a sample over.
  while (!gate_.Done()) std::this_thread::sleep_for(kJoinPollInterval);
  std::lock_guard banks(bankMutex_);
  if (banked) {
    const int current = banks_.RecordBank.load(kAcquire);
    const int older = 1 - current;
    // The older bank's samples came first, so it is written first; a follow-up file is opened only
    // when the current bank has rows to follow.
    if (banks_.count[older].load(kAcquire) > 0) {
      WriteBank(older, banks_.count[older].load(kAcquire), true);
      if (banks_.count[current].load(kAcquire) > 0) OpenFollowUpFile();
    }
    if (banks_.count[current].load(kAcquire) > 0) {
      WriteBank(current, banks_.count[current].load(kAcquire), true);
    }
  }
  FinishFile();
  banks_.Release();
  const uint64_t skipped = samplesSkipped_.load(kRelaxed);
  if (skipped > 0) {
    Post(sink_, "Recording stopped: " + std::to_string(skipped) +
                    " samples skipped (the writer was a whole bank behind).");
  }
  // Set last, after the file is closed and the banks released, so Start never reuses them while
  // this thread works.
  writerDone_.store(true, kRelease);
}

void CsvWriter::WriteBank(int bank, int32_t upTo, bool handBack) {
  const RecordSample* samples = banks_.Samples(bank);
  char* chunk = bankChunk_.data();
  size_t used = 0;
  uint64_t rows = 0;
  const int32_t n = upTo;
  // Starts after the rows WriteTakenSamples already wrote: written 40 and upTo 100 write samples
  // 40 to 99.
  for (int32_t i = banks_.written[bank]; i < n; ++i) {
    used += FormatRecordRow(samples[i], FixedColumnsOn(), chunk + used, RowTimeFormat());
    ++rows;
    if (used >= kWriterChunkBytes || i + 1 == n) {
      std::lock_guard lock(fileMutex_);
      WriteRows(chunk, used, rows, &samples[i + 1 - static_cast<int32_t>(rows)]);
      used = 0;
      rows = 0;
    }
  }
  // max keeps written from moving back when upTo is below an earlier count.
  banks_.written[bank] = std::max(banks_.written[bank], n);
  if (handBack) {
    // Handing back resets the write position and frees the bank for TrySwitchBank.
    banks_.written[bank] = 0;
    banks_.count[bank].store(0, kRelease);
  }
}

void CsvWriter::WriteTakenSamples() {
  if (!banks_.Allocated()) return;
  // A consistent view: the sampler's side cannot switch back to a bank
  // before it has been emptied, which needs bankMutex_, so an unchanged
  // RecordBank means only its bank grew meanwhile. Samples of the older bank
  // came first.
  int current = 0;
  int32_t older = 0;
  int32_t newer = 0;
  // Read again until RecordBank is the same before and after, so both counts belong to one state.
  do {
    current = banks_.RecordBank.load(kAcquire);
    older = banks_.count[1 - current].load(kAcquire);
    newer = banks_.count[current].load(kAcquire);
  } while (banks_.RecordBank.load(kAcquire) != current);
  // Not handed back: the banks keep their samples and written records how far each got.
  WriteBank(1 - current, older, false);
  WriteBank(current, newer, false);
}

void CsvWriter::FinishFile() {
  std::lock_guard lock(fileMutex_);
  CloseFile(RowsSinceFileOpen());
}

}  // namespace fbg
