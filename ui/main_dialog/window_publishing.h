#pragma once
// The window's publishing ("发布到MQTT"): a sampler of its own that takes the
// readings at the recording rate (or every decoded frame) without a file and
// hands each sample to the publisher, whose thread talks to the broker. The
// recording to CSV runs beside it, untouched.
//
//   sampler (or receive worker, every frame) --SampleTap--> Publisher queue
//     --> "fbg-publish" thread --> spool --> broker
//
// Threads: Start, Stop, Stopped and the destructor on the GUI thread; Status
// from any thread; Frames() is the receive worker's observer (set once on
// the link before it opens). The publisher's stop delivers what is spooled
// for up to a few seconds: it runs on a thread of its own ("fbg-pub-stop"),
// so the window never waits for the broker. The destructor joins it.

#include <memory>
#include <string>
#include <thread>

#include "core/decode_context.h"
#include "core/message_sink.h"
#include "core/tables.h"
#include "publish/publisher.h"
#include "recording/recorder.h"
#include "settings/mqtt_settings.h"

namespace fbg::ui {

// Hands each decoded frame to two observers (the recording and the
// publishing), in that order. Receive worker; never blocks.
class FrameFanOut final : public FrameObserver {
 public:
  FrameFanOut(FrameObserver& first, FrameObserver& second) : first_(first), second_(second) {}
  void FrameDecoded() noexcept override {
    first_.FrameDecoded();
    second_.FrameDecoded();
  }

 private:
  FrameObserver& first_;
  FrameObserver& second_;
};

// The publishing settings of config.ini as the publisher's configuration,
// with the password read from its file. false with *error (naming the file
// and the system's reason, or the bad address) when they cannot be used.
bool PublishConfigFrom(const MqttSettings& settings, PublishConfig* config, std::string* error);

class WindowPublishing {
 public:
  // recording: the link's other frame observer (the recording's), told
  // first. tables, the gate's flags, sink and recording outlive this.
  WindowPublishing(const Tables& tables, SamplingGate gate, MessageSink& sink,
                   FrameObserver& recording);
  ~WindowPublishing();
  WindowPublishing(const WindowPublishing&) = delete;
  WindowPublishing& operator=(const WindowPublishing&) = delete;

  // Starts the publisher, then the sampler at rate (Hz; not used with
  // everyFrame). false when either cannot start (*error: the reason, a
  // recorder's text or the system's) or the previous run is still stopping
  // (*error empty; see Stopped): nothing runs then.
  bool Start(const PublishConfig& config, float rate, bool everyFrame, std::string* error);
  // Returns at once: the sampler stops, then the publisher (on its thread).
  void Stop();
  // Started and not yet told to stop.
  bool Running() const { return running_; }
  // No run and no stop in progress: Start may be called.
  bool Stopped() const;
  PublisherStatus Status() const { return publisher_.Status(); }

  // The observer to set on the link: the recording's, then this sampler's.
  FrameObserver* Frames() { return &frames_; }

 private:
  void JoinStopper();

  // The publisher goes after the recorder, whose sampler offers it samples.
  Publisher publisher_;
  Recorder recorder_;
  FrameFanOut frames_;
  std::thread stopper_;
  std::atomic<bool> stopDone_{true};
  bool running_ = false;
};

}  // namespace fbg::ui
