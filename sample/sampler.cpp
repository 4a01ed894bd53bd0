#include "sample/sampler.h"

#include <string>
#include <system_error>
#include <utility>

#include "core/thread_name.h"
#include "sample/sample_clock.h"

namespace fbg {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kAcquire = std::memory_order_acquire;
constexpr auto kRelease = std::memory_order_release;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kJoinPollInterval{1};

// Said on the status line and handed back alike.
StartResult Refused(MessageSink& sink, StartOutcome outcome, std::string_view reason) {
  sink.Post(WindowMessage::StatusText, reason);
  return {outcome, std::string(reason)};
}

}  // namespace

StartResult CheckSampleRate(float rate, bool everyFrame) {
  if (everyFrame) return {};
  if (!(rate > 0.0f)) return {StartOutcome::BadRate, std::string(kSetValidRateText)};
  if (rate > kMaxRecordRate) return {StartOutcome::BadRate, std::string(kRateTooHighText)};
  return {};
}

Sampler::Sampler(const Tables& tables, SamplingGate gate, MessageSink& sink,
                 std::vector<SampleSink*> sinks)
    : tables_(tables),
      gate_(gate),
      sink_(sink),
      sinks_(std::move(sinks)),
      sample_(std::make_unique<RecordSample>()) {}

Sampler::~Sampler() {
  Stop();
  Join();
}

StartResult Sampler::Start(float rate, bool everyFrame) {
  if (Running()) return {StartOutcome::AlreadyRecording, {}};
  if (StartResult checked = CheckSampleRate(rate, everyFrame); !checked.Started()) return checked;
  if (!WaitUntilStopped(kRestartWait)) {
    return {StartOutcome::StillWriting, std::string(kStillWritingText)};
  }
  if (everyFrame && !frames_.Allocate()) {
    return Refused(sink_, StartOutcome::NoMemory, kNoMemoryText);
  }
  samplesTaken_ = 0;
  missedDeadlines_ = 0;
  framesOffered_ = 0;
  peaksAtStart_.store(tables_.counters.PeaksAssigned.load(kAcquire), kRelaxed);
  everyFrame_.store(everyFrame, kRelease);
  threadDone_.store(false, kRelease);
  frameRun_.store(everyFrame, kRelease);
  running_.store(1, std::memory_order_seq_cst);
  try {
    thread_ = everyFrame ? std::thread(&Sampler::FrameWorker, this)
                         : std::thread(&Sampler::ClockWorker, this, rate);
  } catch (const std::system_error&) {
    running_.store(0, std::memory_order_seq_cst);
    frameRun_.store(false, kRelease);
    while (producerBusy_.load(std::memory_order_seq_cst)) std::this_thread::yield();
    frames_.Release();
    threadDone_.store(true, kRelease);
    return Refused(sink_, StartOutcome::NoMemory, kNoThreadText);
  }
  return {};
}

// seq_cst: FrameDecoded raises producerBusy_ and then reads running_; the
// hand-over, after this store, waits for producerBusy_ to fall. One of the
// two always sees the other's store, so no frame is queued after the last
// hand-over.
void Sampler::Stop() { running_.store(0, std::memory_order_seq_cst); }

bool Sampler::WaitUntilStopped(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!threadDone_.load(kAcquire)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kJoinPollInterval);
  }
  Join();
  return true;
}

void Sampler::Join() {
  if (thread_.joinable()) thread_.join();
}

SamplerCounts Sampler::Counts() const {
  SamplerCounts c;
  c.samplesTaken = samplesTaken_.load(kRelaxed);
  c.missedDeadlines = missedDeadlines_.load(kRelaxed);
  c.framesOverflowed = frames_.Overflowed();
  c.queueHighWater = frames_.HighWater();
  c.framesOffered = framesOffered_.load(kRelaxed);
  return c;
}

bool Sampler::SamplingAllowed() const {
  return gate_.ReceiveRunning.load(kRelaxed) == 1 && gate_.DataStale.load(kRelaxed) == 0 &&
         (gate_.DeviceLost == nullptr || gate_.DeviceLost->load(kRelaxed) == 0);
}

bool Sampler::AnyChannelPresent() const {
  for (const auto& present : tables_.ChannelPresent) {
    if (present.load(kRelaxed) != 0) return true;
  }
  return false;
}

void Sampler::HandOver(const SampleBatch& batch) {
  for (SampleSink* sink : sinks_) sink->Sampled(batch);
  samplesTaken_.fetch_add(batch.Size(), kRelaxed);
}

void Sampler::EndRun() {
  for (SampleSink* sink : sinks_) sink->SamplingEnded();
  threadDone_.store(true, kRelease);
}

void Sampler::ClockWorker(float rate) {
  NameThisThread(kSamplerThreadName);
  SampleClock::TightenTimerSlack();
  SampleClock clock(SamplePeriod(rate));
  RecordClock recordClock;
  bool paused = true;
  // Bytes may arrive (and open the gate) well before they form a frame; a row
  // taken then would hold stale or no readings.
  bool pausedOnce = false;     // the gate closed since the last sample
  uint64_t framesAtPause = 0;  // FramesDecoded when it did
  // A caller that knows when its link opened gets its first sample only
  // after a peak has been assigned in this run; everyone gets the next one
  // after a pause only after a peak assigned since.
  bool peakNeeded = gate_.FramesAtLinkOpen != nullptr;
  uint64_t peaksAtMark = peaksAtStart_.load(kRelaxed);
  while (Running()) {
    const uint64_t frames = tables_.counters.FramesDecoded.load(kAcquire);
    const uint64_t peaks = tables_.counters.PeaksAssigned.load(kAcquire);
    if (!SamplingAllowed()) {
      // Sampling stays on and resumes by itself when data return.
      if (!paused) {
        pausedOnce = true;
        framesAtPause = frames;
        peakNeeded = true;
        peaksAtMark = peaks;
      }
      paused = true;
      SleepUntil(Clock::now() + kPausePollInterval, running_);
      continue;
    }
    const bool frameSinceOpen =
        gate_.FramesAtLinkOpen == nullptr || frames > gate_.FramesAtLinkOpen->load(kAcquire);
    const bool frameSincePause = !pausedOnce || frames > framesAtPause;
    const bool peakSinceMark = !peakNeeded || peaks > peaksAtMark;
    // A row without any channel would hold only the time.
    if (!frameSinceOpen || !frameSincePause || !peakSinceMark || !AnyChannelPresent()) {
      SleepUntil(Clock::now() + kPausePollInterval, running_);
      continue;
    }
    pausedOnce = false;
    peakNeeded = false;
    if (paused) {
      clock.Restart(Clock::now());
      paused = false;
    }
    TakeSnapshot(tables_, recordClock.Now(), *sample_);
    HandOver(SampleBatch(*sample_));
    const bool go = clock.WaitNext(running_);
    missedDeadlines_.store(clock.MissedDeadlines(), kRelaxed);
    if (!go) break;
  }
  missedDeadlines_.store(clock.MissedDeadlines(), kRelaxed);
  EndRun();
}

void Sampler::FrameDecoded() noexcept {
  if (!frameRun_.load(kAcquire)) return;
  producerBusy_.store(true, std::memory_order_seq_cst);
  // Frames before the first peak of the run (a wrong protocol decodes none)
  // would give rows holding only the time.
  if (running_.load(std::memory_order_seq_cst) == 1 &&
      tables_.modes.DeviceMode.load(kRelaxed) == kWavelengthMode &&
      tables_.counters.PeaksAssigned.load(kRelaxed) > peaksAtStart_.load(kRelaxed) &&
      AnyChannelPresent()) {
    framesOffered_.fetch_add(1, kRelaxed);
    if (RecordSample* slot = frames_.Reserve()) {
      TakeSnapshot(tables_, frameClock_.Now(), *slot);
      frames_.Publish();
    }
  }
  producerBusy_.store(false, kRelease);
}

void Sampler::HandOverQueued() {
  for (uint32_t ready = frames_.Ready(); ready > 0; ready = frames_.Ready()) {
    const uint32_t n = ready < kFramesPerHandOver ? ready : kFramesPerHandOver;
    HandOver(SampleBatch(frames_, n));
    frames_.Pop(n);
  }
}

void Sampler::FrameWorker() {
  NameThisThread(kFrameWriterThreadName);
  while (Running()) {
    HandOverQueued();
    SleepUntil(Clock::now() + kFrameWriterPollInterval, running_);
  }
  // After the stop no frame is queued once a producer inside FrameDecoded
  // has left it; then the last frames are handed over.
  while (producerBusy_.load(std::memory_order_seq_cst)) std::this_thread::yield();
  HandOverQueued();
  frameRun_.store(false, kRelease);
  frames_.Release();  // a late producer sees the stop and never reaches the ring
  const uint64_t overflowed = frames_.Overflowed();
  if (overflowed > 0) {
    sink_.Post(WindowMessage::StatusText,
               "Recording stopped: " + std::to_string(overflowed) +
                   " frames not recorded (the writer was a whole queue behind).");
  }
  EndRun();
}

}  // namespace fbg
