#pragma once
// Writes the sampler's samples as CSV rows (check box 1028 "保存数据"). In
// immediate mode the row of each sample is written and flushed on the
// sampler's thread as it is handed over; in buffered mode the samples fill
// two banks of 100,000 that the writer thread ("fbg-bank-writer") writes out
// a whole bank at a time, each further bank into a follow-up file
// "kx<date><time>.csv" in the directory of SavePath. Every-frame runs are
// written like immediate ones, a hand-over of frames per write.
//
// Threads:
// - Start, StopRecording, WaitUntilStopped, SetSavePath and the destructor
//   are for one controlling thread (the window thread, or the main thread of
//   the headless recorder).
// - FixedColumns, WriteImmediately, TimeFormat and Header may be set from any
//   thread at any time and take effect at the next row; Counts(), Recording()
//   and WorkersRunning() may be read from any thread.
// - Sampled and SamplingEnded come from the sampler's thread (SampleSink);
//   the sampler must outlive the recording's writer or be stopped first.
// - Whoever writes the file closes it: the writer closes it only after the
//   sampler can no longer hand a sample over, so every sample taken is written.
//   A file closed while recording (log rotation, SIGHUP) first gets every
//   buffered sample taken so far: the banks are written out by one thread at
//   a time.
//
// Failures reach the status field through the sink: an unopenable file (and
// recording does not start), the first failed write of a recording (recording
// goes on), and at the end the number of samples skipped because the writer
// fell a whole bank behind (a full bank is never overwritten).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/message_sink.h"
#include "recording/record_banks.h"
#include "recording/record_row.h"
#include "sample/record_file.h"
#include "sample/sample_sink.h"
#include "sample/sink_gate.h"
#include "sample/start_result.h"

namespace fbg {

// Texts for the operator (message boxes; the first is also posted).
inline constexpr std::string_view kChooseSaveDirectoryText = "请选择保存目录.";
inline constexpr std::string_view kEnterSavePathText = "请输入或选择数据保存目录.";

// How often the writer looks for a full bank (and for a stop).
inline constexpr std::chrono::milliseconds kBankWriterPollInterval{10};
// Rows collected before one write call.
inline constexpr size_t kWriterChunkBytes = size_t{1} << 20;

// Counts of the present (or last) recording, reset when one starts.
struct CsvCounts {
  uint64_t samplesTaken = 0;    // rows written immediately plus samples put into a bank
  uint64_t rowsWritten = 0;     // rows the file system accepted
  uint64_t rowsLost = 0;        // rows whose write failed
  uint64_t samplesSkipped = 0;  // not taken: the writer was a whole bank behind
  uint64_t filesOpened = 0;     // the first file and every follow-up file
  // Rows that went into a file deleted while it was written (also counted in
  // rowsWritten: the file system took them).
  uint64_t rowsInDeletedFiles = 0;
};

// What became of a file deleted while it was written.
struct DeletedFileReport {
  uint64_t rows = 0;      // rows that went into it since the last report
  bool replaced = false;  // a new file of its name is open now
  int error = 0;          // why not, when it is not (errno)
};

// How a recording ends.
enum class CsvStop {
  Now,         // no sample after this call (the sampler goes on for others)
  WithSampler  // every sample up to the end of the sampler's run: stop the sampler next
};

class CsvWriter final : public SampleSink {
 public:
  // bankSamples: samples per bank. The product keeps kRecordBankSamples.
  explicit CsvWriter(MessageSink& sink, int32_t bankSamples = kRecordBankSamples);
  ~CsvWriter() override;  // stops, writes everything taken, closes the file, joins
  CsvWriter(const CsvWriter&) = delete;
  CsvWriter& operator=(const CsvWriter&) = delete;

  // 1028 ticked: path is the text of edit 1004. everyFrame: the sampler runs
  // every frame (rows are then always written as they come). Opens the file
  // and starts the writer; on any failure nothing runs and no file stays
  // open: NoPath, StillWriting (the previous recording's writer did not end
  // within kRestartWait), NoMemory, OpenFailed, AlreadyRecording.
  StartResult Start(std::string_view path, bool everyFrame);

  // 1028 cleared: returns at once. The writer then writes what the banks
  // hold and closes the file by itself.
  void StopRecording(CsvStop at = CsvStop::Now);

  // Waits up to timeout for the writer to end and joins it. true: none runs
  // (also when none was started).
  bool WaitUntilStopped(std::chrono::milliseconds timeout);

  // RecordingOn: 1 from a successful start until StopRecording.
  bool Recording() const { return RecordingOn.load(std::memory_order_acquire) == 1; }
  // The writer still runs (after a stop: it is still writing).
  bool WorkersRunning() const { return !writerDone_.load(std::memory_order_acquire); }
  CsvCounts Counts() const;

  // Closes the present file with every row handed to it written and goes on
  // in a new file of the same name (after a log rotation moved the old one
  // away). false, with the reason posted, when that name cannot be opened:
  // the rows then keep going to the old file. Any thread, while recording.
  bool ReopenFile();

  // When the file being written has no name left in its folder (deleted
  // while recording), goes on in a new file of its name, creating its folder
  // again when that was removed too (as far as the user may), and reports
  // the rows written into the deleted one; nullopt when the file still has
  // its name. When the new file cannot be created the rows keep going into
  // the deleted one and are reported (and counted) at every call, so calling
  // this periodically both retries and counts; the reason is posted once.
  // Any thread, while recording.
  std::optional<DeletedFileReport> ReplaceUnlinkedFile();

  // Rotation: renames the file being written to rotatedPath (same file
  // system) and goes on in a new file under its name; the renamed file is
  // closed with every row handed to it written. false, with the reason
  // posted, when either step fails (the rows then go on into the old file,
  // under its old name). Any thread, while recording.
  bool RotateFile(const std::string& rotatedPath);

  // Size in bytes of the file being written, or -1 when none is open.
  int64_t FileSize();

  // Directory source of the follow-up files (button 1000 "路径..."); read by
  // the writer at each file switch.
  void SetSavePath(std::string path);
  std::string SavePath() const;

  std::atomic<uint8_t> FixedColumns{1};      // check box 1067
  std::atomic<uint8_t> WriteImmediately{1};  // check box 1068
  // How row times are written (RecordTimeFormat), and whether every new,
  // empty file starts with a line naming the columns. Any thread, any time.
  std::atomic<uint8_t> TimeFormat{static_cast<uint8_t>(RecordTimeFormat::Seconds)};
  std::atomic<uint8_t> Header{0};

  // SampleSink: the sampler's thread.
  void Sampled(const SampleBatch& batch) override;
  void SamplingEnded() override;

 private:
  // Rows written as they come (immediate mode, every frame).
  void WriteDirect(const SampleBatch& batch);
  // Buffered mode: into the bank the sampler side fills.
  void PutIntoBank(const RecordSample& sample);
  bool TrySwitchBank(int fullBank);
  void BankWriter();
  // bankMutex_ held. Writes the samples of bank below upTo not yet written;
  // handBack: the bank is full (or the run ends) and goes back to the
  // sampler's side empty.
  void WriteBank(int bank, int32_t upTo, bool handBack);
  // bankMutex_ held: writes out every buffered sample taken so far.
  void WriteTakenSamples();
  void FinishFile();

  // The file and its switches (csv_writer_files.cpp).
  // Fails with the text it posted to the status line.
  Status OpenRecordFile(const std::string& path);
  uint64_t SwapFile(RecordFile& next);  // fileMutex_ held; rows the old file got
  uint64_t RowsSinceFileOpen();         // fileMutex_ held; and restarts that count
  // fileMutex_ held: closes file_, counting rows (those since last counted)
  // as gone when it has no name left.
  void CloseFile(uint64_t rowsSinceCounted);
  void OpenFollowUpFile();
  // fileMutex_ held. first: the first row's sample, for a pending header.
  void WriteRows(const char* data, size_t size, uint64_t rows, const RecordSample* first);
  void ReportWriteFailure(int error, const std::string& path);
  RecordTimeFormat RowTimeFormat() const {
    return static_cast<RecordTimeFormat>(TimeFormat.load(std::memory_order_relaxed));
  }
  bool FixedColumnsOn() const { return FixedColumns.load(std::memory_order_relaxed) != 0; }

  MessageSink& sink_;
  const int32_t bankSamples_;

  std::atomic<int32_t> RecordingOn{0};
  // Samples pass while open; closed by StopRecording or the sampler's end.
  SinkGate gate_;
  bool everyFrame_ = false;  // written before the gate opens

  RecordBanks banks_;
  // Held while banks are written out: by the writer, and by a thread that
  // closes the file (rotation) after writing out what was taken. Taken
  // before fileMutex_, never after it.
  std::mutex bankMutex_;

  std::mutex fileMutex_;  // RecordFile: sampler (immediate rows) and writer
  RecordFile file_;
  uint64_t rowsAtFileOpen_ = 0;  // rowsWritten_ when file_ was opened; fileMutex_
  bool headerPending_ = false;   // file_ is new and empty; fileMutex_
  std::vector<char> header_;     // header text; fileMutex_

  mutable std::mutex savePathMutex_;
  std::string savePath_;

  // Text chunks, made once so that writing never allocates: the sampler's
  // thread's (immediate rows) and the writer's (banks).
  std::vector<char> directChunk_;
  std::vector<char> bankChunk_;

  std::atomic<uint64_t> samplesTaken_{0};
  std::atomic<uint64_t> rowsWritten_{0};
  std::atomic<uint64_t> rowsLost_{0};
  std::atomic<uint64_t> samplesSkipped_{0};
  std::atomic<uint64_t> filesOpened_{0};
  std::atomic<uint64_t> rowsInDeletedFiles_{0};
  std::atomic<bool> writeFailureReported_{false};
  bool replaceFailureReported_ = false;  // fileMutex_

  std::atomic<bool> writerDone_{true};
  std::thread writer_;
};

}  // namespace fbg
