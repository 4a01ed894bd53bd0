#pragma once
// The window's one sample pipeline: a sampler at the recording rate (or every
// decoded frame) that feeds the CSV recording ("保存数据") and the publishing
// ("发布到MQTT"). Either may run alone or both together; the sampler runs
// while one of them does, and both get the same samples at its rate.
//
//   sampler (or receive worker + hand-over, every frame)
//     --> CsvWriter (rows, banks, follow-up files)
//     --> gate --> Publisher queue --> "fbg-publish" thread --> spool --> broker
//   alarm dispatcher ("fbg-alarms", WindowAlarms)
//     --> alarm gate --> Publisher (PREFIX/alarms, retained PREFIX/alarm-state)
//
// The alarm gate is open exactly while the publishing runs; opening it hands
// the raised levels of the moment to the publisher, so the retained state is
// the present one from the start.
//
// Threads: everything on the GUI thread, except Status and the counters
// (any thread). Frames() is the receive worker's observer (added once to the
// link before it opens). The publisher's stop delivers what is spooled for
// up to a few seconds: it runs on a thread of its own ("fbg-pub-stop"), so
// the window never waits for the broker. The destructor joins it.

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "core/decode_context.h"
#include "core/message_sink.h"
#include "core/tables.h"
#include "publish/publisher.h"
#include "recording/csv_recording.h"
#include "recording/csv_writer.h"
#include "recording/recording_summary.h"
#include "sample/gated_alarm_sink.h"
#include "sample/sampler.h"
#include "sample/sink_gate.h"
#include "settings/mqtt_settings.h"

namespace fbg::ui {

// The publishing settings of config.ini added to config (which brings the
// sensor table) as the publisher's configuration, with the password read
// from its file. Fails (naming the file and the system's reason, or the bad
// address) when they cannot be used.
Result<PublishConfig> PublishConfigFrom(const MqttSettings& settings, PublishConfig config);

class WindowSampling {
 public:
  // tables, the gate's flags and sink outlive this.
  WindowSampling(const Tables& tables, SamplingGate gate, MessageSink& sink);
  ~WindowSampling();
  WindowSampling(const WindowSampling&) = delete;
  WindowSampling& operator=(const WindowSampling&) = delete;

  // The observer to add to the link: the sampler of every-frame runs.
  FrameObserver& Frames() { return sampler_; }
  // The sink to give the alarm dispatcher: the publisher, behind its gate.
  // The dispatcher must be stopped before this goes.
  AlarmEventSink& Alarms() { return publisherAlarms_; }
  // The recording's options and file (columns, immediate writes, save path).
  CsvWriter& Recording() { return csv_; }

  // 1028 ticked: the texts and outcomes of CsvWriter::Start and
  // Sampler::Start. While publishing runs, the recording joins its sampler
  // (rate and mode are those of the publishing: the window keeps them fixed).
  StartResult StartRecording(std::string_view path, float rate, bool everyFrame);
  // 1028 cleared: returns at once; the writer closes the file by itself.
  void StopRecording();
  // Waits up to timeout for the recording's writer (at shutdown).
  bool WaitUntilRecordingWritten(std::chrono::milliseconds timeout);
  // The recording, or the writing of what it took, goes on.
  bool RecordingActive() const { return csv_.Recording() || csv_.WorkersRunning(); }
  RecordingSummary RecordingFigures() const;

  // Starts the publisher, then the sampler at rate (Hz; not used with
  // everyFrame) unless the recording already runs it. Fails when either
  // cannot start (the publisher's reason or the sampler's) or the previous
  // run is still stopping (see PublishingStopped): nothing runs then.
  Status StartPublishing(const PublishConfig& config, float rate, bool everyFrame);
  // Returns at once: the publisher gets no sample after this, then stops (on
  // its thread).
  void StopPublishing();
  // Started and not yet told to stop.
  bool PublishingRunning() const { return publishing_; }
  // No run and no stop in progress: StartPublishing may be called.
  bool PublishingStopped() const;
  PublisherStatus PublishingStatus() const { return publisher_.Status(); }
  // Stops the publishing and waits until the publisher has stopped (it
  // delivers what it can for up to kStopDeliveryWait; at shutdown).
  void FinishPublishing();

  // The recording or the publishing runs: the sampler's rate and mode are
  // fixed until both have stopped.
  bool SamplerInUse() const { return recording_ || publishing_; }

 private:
  void JoinStopper();

  // The sinks go after the sampler, which hands them samples.
  Publisher publisher_;
  GatedSink publisherGate_{publisher_};
  GatedAlarmSink publisherAlarms_{publisher_};
  CsvWriter csv_;
  Sampler sampler_;
  std::thread stopper_;
  std::atomic<bool> stopDone_{true};
  bool recording_ = false;
  bool publishing_ = false;
};

}  // namespace fbg::ui
