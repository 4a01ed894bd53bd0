#pragma once
// Takes the samples and hands them to its sinks (the CSV writer, the
// publisher, ...). By clock: a thread ("fbg-sampler") copies the tables once
// per period while the gate is open. Every frame: the receive worker copies
// the tables after each decoded wavelength frame into a FrameQueue (the
// sampler is the link's FrameObserver) and a thread ("fbg-frame-writer")
// hands what is queued to the sinks.
//
// Threads:
// - Start, Stop, WaitUntilStopped and the destructor are for one controlling
//   thread; Running, Counts and EveryFrame from any thread.
// - The sinks are fixed at construction and must outlive the sampler; they
//   are called on the sampler's thread only, in the order given, and each
//   is told SamplingEnded after the last sample of a run.
// - The tables and the gate's flags must outlive the sampler.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "core/decode_context.h"
#include "core/message_sink.h"
#include "core/tables.h"
#include "sample/frame_queue.h"
#include "sample/record_sample.h"
#include "sample/sample_sink.h"
#include "sample/start_result.h"

namespace fbg {

inline constexpr std::string_view kSetValidRateText = "请设置正确的频率.";
// The highest rate the sampler holds (its clock spins the last stretch of
// each period; above this, rows would be copies taken back to back).
inline constexpr float kMaxRecordRate = 10000.0f;
inline constexpr std::string_view kRateTooHighText = "频率不能超过 10000 Hz.";

// How often the every-frame hand-over looks for queued frames: 20 frames of a
// 20 kHz device, far below the queue's depth.
inline constexpr std::chrono::milliseconds kFrameWriterPollInterval{1};
// Frames handed over at most at once, so that the queue's slots come free
// while the sinks work through a long backlog.
inline constexpr uint32_t kFramesPerHandOver = 64;
// How often a paused sampler (link closed, data stale) looks again.
inline constexpr std::chrono::milliseconds kPausePollInterval{2};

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
// assigned to a sensor after the run started, and after every pause for one
// assigned after the pause began: frames of the wrong protocol decode to no
// peak, and rows of them would hold only the time. No sample is taken while
// no channel holds a reading.
struct SamplingGate {
  const std::atomic<int32_t>& ReceiveRunning;
  const std::atomic<int32_t>& DataStale;
  const std::atomic<uint64_t>* FramesAtLinkOpen = nullptr;
  const std::atomic<uint8_t>* DeviceLost = nullptr;  // may be null: never lost
};

// Counts of the present (or last) run, reset when one starts.
struct SamplerCounts {
  uint64_t samplesTaken = 0;     // handed to the sinks
  uint64_t missedDeadlines = 0;  // periods that went by without a sample (system too busy)
  // Every frame: frames not taken because the hand-over was a whole queue
  // behind, and the deepest the queue got (of kFrameQueueSlots).
  uint64_t framesOverflowed = 0;
  uint32_t queueHighWater = 0;
  // Every frame: decoded frames taken while the run was on and a sensor held
  // a reading (handed over or overflowed).
  uint64_t framesOffered = 0;
};

// BadRate with its text unless rate suits the clock (not used every frame).
StartResult CheckSampleRate(float rate, bool everyFrame);

class Sampler final : public FrameObserver {
 public:
  // sinks: handed every sample in this order (none may be null).
  Sampler(const Tables& tables, SamplingGate gate, MessageSink& sink,
          std::vector<SampleSink*> sinks);
  ~Sampler() override;  // stops, hands over what is queued, joins
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;

  // Starts a run at rate (Hz), or one per decoded frame. Nothing runs after
  // a failure: BadRate (CheckSampleRate), StillWriting (the last run's
  // thread did not end within kRestartWait), NoMemory (queue or thread; the
  // reason was posted), AlreadyRecording.
  StartResult Start(float rate, bool everyFrame);

  // Returns at once. By clock the thread ends within about 10 ms; every
  // frame it first hands over every frame queued before the stop.
  void Stop();

  // Waits up to timeout for the thread to end and joins it. true: none runs.
  bool WaitUntilStopped(std::chrono::milliseconds timeout);

  // From a successful start until Stop.
  bool Running() const { return running_.load(std::memory_order_acquire) == 1; }
  // The thread still runs (after a stop: it still hands over what is queued).
  bool ThreadRunning() const { return !threadDone_.load(std::memory_order_acquire); }
  // The mode of the present (or last) run.
  bool EveryFrame() const { return everyFrame_.load(std::memory_order_acquire); }
  SamplerCounts Counts() const;

  // The receive worker, after each decoded frame (FrameObserver). Never
  // blocks or allocates; does nothing unless an every-frame run is on.
  void FrameDecoded() noexcept override;

 private:
  void ClockWorker(float rate);
  void FrameWorker();
  void HandOverQueued();
  void HandOver(const SampleBatch& batch);
  void EndRun();
  bool SamplingAllowed() const;
  bool AnyChannelPresent() const;
  void Join();

  const Tables& tables_;
  SamplingGate gate_;
  MessageSink& sink_;
  const std::vector<SampleSink*> sinks_;

  std::atomic<int32_t> running_{0};
  std::atomic<bool> everyFrame_{false};
  std::atomic<bool> threadDone_{true};

  // Every frame: the queue, the producer's clock, and the flag that lets the
  // hand-over wait out a producer inside FrameDecoded at the stop.
  FrameQueue frames_;
  RecordClock frameClock_;  // receive worker only
  std::atomic<bool> frameRun_{false};
  std::atomic<bool> producerBusy_{false};
  std::atomic<uint64_t> peaksAtStart_{0};  // PeaksAssigned when the run started
  std::atomic<uint64_t> framesOffered_{0};

  // The clock's sample, made once so that sampling never allocates.
  std::unique_ptr<RecordSample> sample_;

  std::atomic<uint64_t> samplesTaken_{0};
  std::atomic<uint64_t> missedDeadlines_{0};
  std::thread thread_;
};

}  // namespace fbg
