#pragma once
// Recording of the newest readings of all sensors into CSV files at a fixed
// rate (check box 1028 "保存数据"). A sampler thread copies LastWavelength and
// SensorValue of all 960 slots once per period; in immediate mode it writes
// and flushes the row itself, in buffered mode it fills two banks of 100,000
// samples that a writer thread writes out a whole bank at a time, each
// further bank into a follow-up file "kx<date><time>.csv" in the directory of
// SavePath.
//
// Threads:
// - StartRecording, StopRecording, WaitUntilStopped, SetSavePath and the
//   destructor are for one controlling thread (the window thread, or the
//   main thread of the headless recorder).
// - FixedColumns and WriteImmediately may be set from any thread at any time
//   and take effect at the next row; Summary(), Recording() and
//   WorkersRunning() may be read from any thread.
// - The sampler and the writer are std::threads owned here. The recorder only
//   reads the tables; the tables, the gate's flags and the sink must outlive it.
// - Whoever writes the file closes it: the writer closes it only after the
//   sampler has stopped, so every sample taken is written. A file closed
//   while recording (log rotation, SIGHUP) first gets every buffered sample
//   taken so far: the banks are written out by one thread at a time.
//
// Failures reach the status field through the sink: an unopenable file (and
// recording does not start), the first failed write of a recording (recording
// goes on), and at the end the number of samples skipped because the writer
// fell a whole bank behind (the sampler never overwrites an unwritten bank).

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
#include "core/decode_context.h"
#include "core/tables.h"
#include "recording/frame_queue.h"
#include "recording/record_banks.h"
#include "recording/record_file.h"
#include "recording/record_row.h"
#include "recording/record_time.h"
#include "recording/sample_tap.h"

namespace fbg {

// Texts for the operator (message boxes; the first is also posted).
inline constexpr std::string_view kChooseSaveDirectoryText = "请选择保存目录.";
inline constexpr std::string_view kSetValidRateText = "请设置正确的频率.";
inline constexpr std::string_view kEnterSavePathText = "请输入或选择数据保存目录.";
inline constexpr std::string_view kStillWritingText = "上次记录的数据仍在写入文件,请稍候.";
// The highest rate the sampler holds (its clock spins the last stretch of
// each period; above this, rows would be copies taken back to back).
inline constexpr float kMaxRecordRate = 10000.0f;
inline constexpr std::string_view kRateTooHighText = "频率不能超过 10000 Hz.";

// How often the writer looks for a full bank (and for a stop).
inline constexpr std::chrono::milliseconds kBankWriterPollInterval{10};
// How often the every-frame writer looks for queued frames: 20 frames of a
// 20 kHz device, far below the queue's depth.
inline constexpr std::chrono::milliseconds kFrameWriterPollInterval{1};
// How often a paused sampler (link closed, data stale) looks again.
inline constexpr std::chrono::milliseconds kPausePollInterval{2};
// How long StartRecording waits for the previous recording's writer.
inline constexpr std::chrono::milliseconds kRestartWait{500};
// Rows the writer collects before one write call.
inline constexpr size_t kWriterChunkBytes = size_t{1} << 20;

// The conditions under which the sampler takes samples, owned by the
// caller: the link is open (ReceiveRunning 1), data are arriving (DataStale
// 0, set by the caller's watchdog after about 0.34 s without data) and the
// device is not known to be gone (DeviceLost 0, set by the receive worker at
// the moment it sees the loss, so no stale values are taken meanwhile).
// A further condition, where the caller has it: a frame has been decoded
// since the link was opened (the count of decoded frames at the opening;
// bytes alone open the other conditions before any frame is whole). After
// every pause the sampler also waits for a frame decoded after the pause began.
// Where the caller has that condition, the first sample also waits for a peak
// assigned to a sensor after the recording started, and after every pause for
// one assigned after the pause began: frames of the wrong protocol decode to
// no peak, and rows of them would hold only the time. No sample is taken
// while no channel holds a reading.
struct SamplingGate {
  const std::atomic<int32_t>& ReceiveRunning;
  const std::atomic<int32_t>& DataStale;
  const std::atomic<uint64_t>* FramesAtLinkOpen = nullptr;
  const std::atomic<uint8_t>* DeviceLost = nullptr;  // may be null: never lost
};

enum class StartOutcome {
  Started,
  NoPath,            // path empty: kChooseSaveDirectoryText posted and for a box
  BadRate,           // rate not above 0 (or not a number): kSetValidRateText for a box;
                     // above kMaxRecordRate: kRateTooHighText
  OpenFailed,        // the file cannot be opened: the reason was posted
  NoMemory,          // the banks cannot be mapped: the reason was posted
  StillWriting,      // the previous recording is still being written: kStillWritingText
  AlreadyRecording,  // nothing changed
};

struct StartResult {
  StartOutcome outcome = StartOutcome::Started;
  // Text for a modal message box (OK only); empty: no box.
  std::string messageBox;
  bool Started() const { return outcome == StartOutcome::Started; }
};

// Counts of the present (or last) recording, reset when one starts.
struct RecordingSummary {
  uint64_t samplesTaken = 0;     // rows written immediately plus samples put into a bank
  uint64_t rowsWritten = 0;      // rows the file system accepted
  uint64_t rowsLost = 0;         // rows whose write failed
  uint64_t samplesSkipped = 0;   // not taken: the writer was a whole bank behind
  uint64_t filesOpened = 0;      // the first file and every follow-up file
  uint64_t missedDeadlines = 0;  // periods that went by without a sample (system too busy)
  // Every-frame recordings: frames not recorded because the writer was a
  // whole queue behind, and the deepest the queue got (of kFrameQueueSlots).
  uint64_t framesOverflowed = 0;
  uint32_t queueHighWater = 0;
  // Every-frame recordings: decoded frames handed to the recorder while it
  // recorded and a sensor held a reading (rows written, lost or overflowed).
  uint64_t framesOffered = 0;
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

// Every-frame mode (EveryFrame set before StartRecording): no sampler and no
// rate; the receive worker hands a copy of the tables after each decoded
// wavelength frame to the writer through a FrameQueue (the recorder is the
// link's FrameObserver), and the writer writes one row per frame.
class Recorder final : public FrameObserver {
 public:
  // bankSamples: samples per bank. The product keeps kRecordBankSamples.
  Recorder(const Tables& tables, SamplingGate gate, MessageSink& sink,
           int32_t bankSamples = kRecordBankSamples);
  ~Recorder();  // stops, writes everything taken, closes the file, joins
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // 1028 ticked: path is the text of edit 1004, rate the number read from
  // edit 1060. Opens the file and starts both workers. On any failure nothing
  // runs and no file stays open; the caller clears 1028 and shows messageBox
  // when it is not empty.
  StartResult StartRecording(std::string_view path, float rate);

  // 1028 cleared: returns at once. The sampler stops within about 10 ms; the
  // writer then writes what the banks hold and closes the file by itself.
  void StopRecording();

  // Waits up to timeout for both workers to end and joins them. true: no
  // worker runs (also when none was started).
  bool WaitUntilStopped(std::chrono::milliseconds timeout);

  // RecordingOn: 1 from a successful start until StopRecording.
  bool Recording() const { return RecordingOn.load(std::memory_order_acquire) == 1; }
  // A worker still runs (after a stop: the writer is still writing).
  bool WorkersRunning() const { return !writerDone_.load(std::memory_order_acquire); }

  float SaveFrequency() const { return saveFrequency_; }
  RecordingSummary Summary() const;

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
  // Read at StartRecording: one row per decoded frame ("逐帧记录").
  std::atomic<uint8_t> EveryFrame{0};
  // How row times are written (RecordTimeFormat), and whether every new,
  // empty file starts with a line naming the columns. Any thread, any time.
  std::atomic<uint8_t> TimeFormat{static_cast<uint8_t>(RecordTimeFormat::Seconds)};
  std::atomic<uint8_t> Header{0};

  // Read at StartRecording: every sample taken also goes to tap (nullptr:
  // none); with no file, the samples go only there and path may be empty
  // (immediate and every-frame recordings).
  void SetSampleTap(SampleTap* tap) { tap_ = tap; }
  std::atomic<uint8_t> WithoutFile{0};

  // The receive worker, after each decoded frame (FrameObserver). Never
  // blocks or allocates; does nothing unless an every-frame recording runs.
  void FrameDecoded() noexcept override;

 private:
  bool OpenRecordFile(const std::string& path);
  uint64_t SwapFile(RecordFile& next);  // fileMutex_ held; rows the old file got
  uint64_t RowsSinceFileOpen();         // fileMutex_ held; and restarts that count
  // fileMutex_ held: closes file_, counting rows (those since last counted)
  // as gone when it has no name left.
  void CloseFile(uint64_t rowsSinceCounted);
  // bankMutex_ held: writes out every buffered sample taken so far.
  void WriteTakenSamples();
  void OpenFollowUpFile();
  void SampleWorker();
  void TakeSample(RecordClock& clock);
  bool TrySwitchBank(int fullBank);
  void BankWriter();
  // bankMutex_ held. Writes the samples of bank below upTo not yet written;
  // handBack: the bank is full (or the run ends) and goes back to the sampler
  // empty.
  void WriteBank(int bank, int32_t upTo, bool handBack);
  void FrameWriter();
  void DrainFrames();
  // fileMutex_ held. first: the first row's sample, for a pending header.
  void WriteRows(const char* data, size_t size, uint64_t rows, const RecordSample* first);
  RecordTimeFormat RowTimeFormat() const {
    return static_cast<RecordTimeFormat>(TimeFormat.load(std::memory_order_relaxed));
  }
  void ReportWriteFailure(int error, const std::string& path);
  bool SamplingAllowed() const;
  bool AnyChannelPresent() const;
  void JoinWorkers();

  const Tables& tables_;
  SamplingGate gate_;
  MessageSink& sink_;
  const int32_t bankSamples_;
  SampleTap* tap_ = nullptr;
  bool withoutFile_ = false;  // written before the workers start

  std::atomic<int32_t> RecordingOn{0};
  float saveFrequency_ = 1.0f;  // SaveFrequency; written before the workers start

  RecordBanks banks_;
  // Held while banks are written out: by the writer, and by a thread that
  // closes the file (rotation) after writing out what was taken. Taken
  // before fileMutex_, never after it.
  std::mutex bankMutex_;

  std::mutex fileMutex_;  // RecordFile: sampler (immediate rows) and writer
  RecordFile file_;
  uint64_t rowsAtFileOpen_ = 0;  // rowsWritten_ when file_ was opened; fileMutex_
  bool headerPending_ = false;    // file_ is new and empty; fileMutex_
  std::vector<char> header_;      // header text; fileMutex_

  // Every-frame recording: the queue, the producer's clock, and the flag
  // that lets the writer wait out a producer inside FrameDecoded at the stop.
  FrameQueue frames_;
  RecordClock frameClock_;  // receive worker only
  std::atomic<bool> everyFrameRun_{false};
  std::atomic<bool> producerBusy_{false};
  std::atomic<uint64_t> peaksAtStart_{0};  // PeaksAssigned when the recording started
  std::atomic<uint64_t> framesOffered_{0};

  mutable std::mutex savePathMutex_;
  std::string savePath_;

  // Sampler's own buffers, made once so that sampling never allocates.
  std::unique_ptr<RecordSample> immediateSample_;
  std::vector<char> immediateRow_;
  // Writer's text chunk.
  std::vector<char> chunk_;

  std::atomic<uint64_t> samplesTaken_{0};
  std::atomic<uint64_t> rowsWritten_{0};
  std::atomic<uint64_t> rowsLost_{0};
  std::atomic<uint64_t> samplesSkipped_{0};
  std::atomic<uint64_t> filesOpened_{0};
  std::atomic<uint64_t> missedDeadlines_{0};
  std::atomic<uint64_t> rowsInDeletedFiles_{0};
  std::atomic<bool> writeFailureReported_{false};
  bool replaceFailureReported_ = false;  // fileMutex_

  std::atomic<bool> samplerDone_{true};
  std::atomic<bool> writerDone_{true};
  std::thread sampler_;
  std::thread writer_;
};

}  // namespace fbg
