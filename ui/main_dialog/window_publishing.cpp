/*
 * Wraps the settings into a publisher configuration and runs a publishing pass built from its own
 * recorder and a publisher. The recorder samples without a file and hands each sample to the
 * publisher through its sample tap, while FrameFanOut passes every frame to the recording observer
 * first and then to this recorder. Start checks the rate before the publisher begins connecting.
 * Stop returns at once, and a stopper thread stops the publisher once the recorder has stopped.
 * `stopDone_` keeps Start refused until that thread has finished.
 */
#include "ui/main_dialog/window_publishing.h"

#include <optional>

#include "core/thread_name.h"
#include "publish/payload_format.h"

namespace fbg::ui {

namespace {
// The sampler of a stopped run ends within a period; this is only a bound.
constexpr std::chrono::milliseconds kSamplerStopWait{std::chrono::seconds(10)};
}  // namespace

// Stops at the first failing step with *error set; any fields of *c already filled stay filled.
bool PublishConfigFrom(const MqttSettings& s, PublishConfig* c, std::string* error) {
  const auto url = ParseBrokerUrl(s.broker, error);
  if (!url) return false;
  c->broker = *url;
  c->topicPrefix = s.topicPrefix;
  const std::optional<PayloadFormat> format = ParsePayloadFormat(s.format);
  if (!format) {
    *error = "the format '" + s.format + "' is none of " + PayloadFormatNameList();
    return false;
  }
  c->format = *format;
  c->qos = s.qos;
  c->user = s.user;
  if (!s.passwordFile.empty() && !ReadPasswordFile(s.passwordFile, &c->password, error)) {
    return false;
  }
  c->caFile = s.caFile;
  c->spoolDir = s.spoolDir;
  return true;
}

WindowPublishing::WindowPublishing(const Tables& tables, SamplingGate gate, MessageSink& sink,
                                   FrameObserver& recording)
    : publisher_(sink), recorder_(tables, gate, sink), frames_(recording, recorder_) {
  recorder_.SetSampleTap(&publisher_);
  // The recorder samples without a file, so what it takes reaches only the publisher tap set
  // above.
  recorder_.WithoutFile.store(1);
  recorder_.WriteImmediately.store(1);
}

WindowPublishing::~WindowPublishing() {
  Stop();
  JoinStopper();
}

bool WindowPublishing::Stopped() const {
  return !running_ && stopDone_.load(std::memory_order_acquire);
}

bool WindowPublishing::Start(const PublishConfig& config, float rate, bool everyFrame,
                             std::string* error) {
  if (running_) return true;
  // Not running, but the last stopper has not finished: *error is cleared so the caller can tell
  // this case from a real failure.
  if (!Stopped()) {
    error->clear();
    return false;
  }
  // The finished stopper must be joined before `stopper_` is reassigned, since assigning to a
  // joinable std::thread calls std::terminate.
  JoinStopper();
  // The recorder's own checks, before the publisher starts connecting.
  if (!everyFrame && !(rate > 0.0f)) {
    *error = kSetValidRateText;
    return false;
  }
  if (!everyFrame && rate > kMaxRecordRate) {
    *error = kRateTooHighText;
    return false;
  }
  if (!publisher_.Start(config, error)) return false;
  recorder_.EveryFrame.store(everyFrame ? 1 : 0);
  const StartResult started = recorder_.StartRecording({}, rate);
  if (!started.Started()) {
    *error = started.messageBox;
    publisher_.Stop();  // nothing was offered
    return false;
  }
  running_ = true;
  return true;
}

void WindowPublishing::Stop() {
  if (!running_) return;
  running_ = false;
  recorder_.StopRecording();
  JoinStopper();
  // Cleared before the thread starts, so Stopped() reports false from this moment on.
  stopDone_.store(false, std::memory_order_release);
  stopper_ = std::thread([this] {
    NameThisThread(kPublishStopThreadName);
    // The sampler offers no sample once joined; only then may the publisher stop.
    while (!recorder_.WaitUntilStopped(kSamplerStopWait)) {
    }
    publisher_.Stop();
    stopDone_.store(true, std::memory_order_release);
  });
}

void WindowPublishing::JoinStopper() {
  if (stopper_.joinable()) stopper_.join();
}

}  // namespace fbg::ui
