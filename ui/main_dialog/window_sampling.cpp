#include "ui/main_dialog/window_sampling.h"

#include <optional>

#include "core/thread_name.h"
#include "publish/payload_format.h"

namespace fbg::ui {

namespace {
constexpr std::chrono::milliseconds kGatePollInterval{1};
}  // namespace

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

WindowSampling::WindowSampling(const Tables& tables, SamplingGate gate, MessageSink& sink)
    : publisher_(sink), csv_(sink), sampler_(tables, gate, sink, {&csv_, &publisherGate_}) {}

WindowSampling::~WindowSampling() {
  StopRecording();
  StopPublishing();
  JoinStopper();
}

StartResult WindowSampling::StartRecording(std::string_view path, float rate, bool everyFrame) {
  const StartResult started = StartCsvRecording(csv_, sampler_, path, rate, everyFrame);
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
  return SummaryOf(sampler_.Counts(), &file);
}

bool WindowSampling::PublishingStopped() const {
  return !publishing_ && stopDone_.load(std::memory_order_acquire);
}

bool WindowSampling::StartPublishing(const PublishConfig& config, float rate, bool everyFrame,
                                     std::string* error) {
  if (publishing_) return true;
  if (!PublishingStopped()) {
    error->clear();
    return false;
  }
  JoinStopper();
  const bool shared = sampler_.Running();
  // The sampler's own checks, before the publisher starts connecting.
  if (!shared) {
    if (const StartResult checked = CheckSampleRate(rate, everyFrame); !checked.Started()) {
      *error = checked.messageBox;
      return false;
    }
  }
  if (!publisher_.Start(config, error)) return false;
  publisherGate_.Gate().Open();
  if (!shared) {
    const StartResult started = sampler_.Start(rate, everyFrame);
    if (!started.Started()) {
      *error = started.messageBox;
      publisherGate_.Gate().Close();
      publisher_.Stop();  // nothing was offered
      return false;
    }
  }
  publishing_ = true;
  return true;
}

void WindowSampling::StopPublishing() {
  if (!publishing_) return;
  publishing_ = false;
  if (recording_) {
    publisherGate_.Gate().Close();
  } else {
    // The last consumer: every sample the sampler still has goes out first.
    publisherGate_.Gate().CloseWhenSamplingEnds();
    sampler_.Stop();
  }
  JoinStopper();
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
  StopPublishing();
  JoinStopper();
}

void WindowSampling::JoinStopper() {
  if (stopper_.joinable()) stopper_.join();
}

}  // namespace fbg::ui
