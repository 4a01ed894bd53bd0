/*
 * Drives one Sampler that feeds two consumers: the CSV writer and the publisher behind a gate.
 * `recording_` and `publishing_` record which consumers run. The first one to start also starts
 * the sampler, and the last one to stop also stops it. Stopping the publishing closes the sample
 * gate and the alarm gate. A stopper thread then waits for the sample gate to be done and stops
 * the publisher, and `stopDone_` blocks a new start until it has finished.
 */
#include "ui/main_dialog/window_sampling.h"

#include <optional>
#include <utility>

#include "core/thread_name.h"
#include "publish/payload_format.h"

namespace fbg::ui {

namespace {
constexpr std::chrono::milliseconds kGatePollInterval{1};
}  // namespace

// `c` is taken by value and comes back filled; the first failing parse or password read returns
// its problem instead.
Result<PublishConfig> PublishConfigFrom(const MqttSettings& s, PublishConfig c) {
  const Result<BrokerUrl> url = ParseBrokerUrl(s.broker);
  if (!url) return url.GetProblem();
  c.broker = *url;
  c.topicPrefix = s.topicPrefix;
  const Result<PayloadFormat> format = ParsePayloadFormat(s.format);
  if (!format) return format.GetProblem();
  c.format = *format;
  c.qos = s.qos;
  c.user = s.user;
  if (!s.passwordFile.empty()) {
    Result<std::string> password = ReadPasswordFile(s.passwordFile);
    if (!password) return password.GetProblem();
    c.password = std::move(*password);
  }
  c.caFile = s.caFile;
  c.spoolDir = s.spoolDir;
  return c;
}

WindowSampling::WindowSampling(const Tables& tables, SamplingGate gate, MessageSink& sink)
    : publisher_(sink), csv_(sink), sampler_(tables, gate, sink, {&csv_, &publisherGate_}) {}

WindowSampling::~WindowSampling() {
  // Both stops come first, so the joined stopper is the one that stops the publisher.
  StopRecording();
  StopPublishing();
  JoinStopper();
}

StartResult WindowSampling::StartRecording(std::string_view path, float rate, bool everyFrame) {
  const StartResult started = StartCsvRecording(csv_, sampler_, path, rate, everyFrame);
  // Only a run that started counts, so StopRecording ignores a failed start.
  if (started.Started()) recording_ = true;
  return started;
}

void WindowSampling::StopRecording() {
  if (!recording_) return;
  recording_ = false;
  // The last consumer stops the sampler, which first hands over what it has queued.
  StopCsvRecording(csv_, sampler_, publishing_);
}

bool WindowSampling::WaitUntilRecordingWritten(std::chrono::milliseconds timeout) {
  return csv_.WaitUntilStopped(timeout);
}

RecordingSummary WindowSampling::RecordingFigures() const {
  const CsvCounts file = csv_.Counts();
  // The sampler's counts are combined with the file's own counts.
  return SummaryOf(sampler_.Counts(), &file);
}

bool WindowSampling::PublishingStopped() const {
  return !publishing_ && stopDone_.load(std::memory_order_acquire);
}

Status WindowSampling::StartPublishing(const PublishConfig& config, float rate, bool everyFrame) {
  if (publishing_) return Done();
  if (!PublishingStopped()) return Fail("the previous publishing is still ending");
  JoinStopper();
  // When the recording already runs the sampler, the rate and mode given here are not used and are
  // not checked.
  const bool shared = sampler_.Running();
  // The sampler's own checks, before the publisher starts connecting.
  if (!shared) {
    if (const StartResult checked = CheckSampleRate(rate, everyFrame); !checked.Started()) {
      return Fail(checked.reason);
    }
  }
  if (Status started = publisher_.Start(config); !started) return started;
  // Opened before the sampler starts, so its first sample reaches the publisher.
  publisherGate_.Gate().Open();
  if (!shared) {
    const StartResult started = sampler_.Start(rate, everyFrame);
    if (!started.Started()) {
      // Undone in reverse order, so a failed start leaves nothing running.
      publisherGate_.Gate().Close();
      publisher_.Stop();  // nothing was offered
      return Fail(started.reason);
    }
  }
  publishing_ = true;
  // The alarm gate opens only once the whole start has succeeded.
  publisherAlarms_.Open();
  return Done();
}

void WindowSampling::StopPublishing() {
  if (!publishing_) return;
  publishing_ = false;
  // Closed at once: no alarm event reaches the publisher once this returns.
  publisherAlarms_.Close();
  if (recording_) {
    // The recording still uses the sampler, so only the publisher's gate closes and the sampler
    // keeps running.
    publisherGate_.Gate().Close();
  } else {
    // The last consumer: every sample the sampler still has goes out first.
    publisherGate_.Gate().CloseWhenSamplingEnds();
    sampler_.Stop();
  }
  JoinStopper();
  // Cleared before the thread starts, so PublishingStopped() is false at once.
  stopDone_.store(false, std::memory_order_release);
  stopper_ = std::thread([this] {
    NameThisThread(kPublishStopThreadName);
    // No sample is offered once the gate is closed and left; only then may
    // the publisher stop.
    while (!publisherGate_.Gate().Done()) std::this_thread::sleep_for(kGatePollInterval);
    publisher_.Stop();
    stopDone_.store(true, std::memory_order_release);
  });
}

void WindowSampling::FinishPublishing() {
  // The join waits for publisher_.Stop() on the stopper thread.
  StopPublishing();
  JoinStopper();
}

void WindowSampling::JoinStopper() {
  if (stopper_.joinable()) stopper_.join();
}

}  // namespace fbg::ui
