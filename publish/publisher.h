#pragma once
// Publishes recorded samples to an MQTT broker from a thread of its own
// ("fbg-publish"), so that neither the receive worker nor the sampler ever
// waits on the network:
//
//   producer --Offer()--> FrameQueue (bounded, lock-free) --> publisher thread
//     --> payload (json | influx) --> Spool (disk or memory) --> broker
//
// Every message goes through the spool: it is numbered, written in order and
// removed only after the broker acknowledged it (PUBACK for QoS 1, PUBCOMP
// for QoS 2; for QoS 0 once handed to the socket). While the broker cannot be
// reached the spool fills; when it is back the spool is delivered oldest
// first. A lost connection sends again what was in flight (at least once).
//
// Topics under the prefix: PREFIX/readings (one message per sample),
// PREFIX/status ("online", retained; "offline" retained through the last
// will and at a clean stop), PREFIX/sensors (retained description, sent
// again when the channels or sensors change), PREFIX/alarms (one message per
// alarm event, through the spool like the readings) and PREFIX/alarm-state
// (retained, the raised levels, sent again on every change).
//
// Threads: Start, Stop and the destructor from one controlling thread;
// Offer from one producer thread at a time (never blocks, never allocates),
// and never while Stop runs: stop the producer first (the sampler ends, or
// the gate in front of the publisher is closed and idle, before it stops); Status from any thread.
// AlarmEventHappened/AlarmStateChanged from one thread at a time (the alarm
// dispatcher's, or the window's alarm gate as it opens)
// (a short lock, never the network), and like Offer never while Stop runs.
// The password is kept only in memory and is never posted or written anywhere.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/message_sink.h"
#include "core/result.h"
#include "core/tables.h"
#include "publish/broker_url.h"
#include "publish/password_file.h"
#include "publish/payload_format.h"
#include "publish/publish_config.h"
#include "publish/spool.h"
#include "sample/alarm_event.h"
#include "sample/frame_queue.h"
#include "sample/record_sample.h"
#include "sample/sample_sink.h"

struct mosquitto;

namespace fbg {

inline constexpr uint32_t kPublishQueueSlots = 1024;
// Messages handed to the broker and not yet acknowledged.
inline constexpr int kMaxInflightMessages = 64;
inline constexpr std::chrono::milliseconds kSpoolSyncInterval{100};
inline constexpr std::chrono::milliseconds kFirstReconnectDelay{250};
inline constexpr std::chrono::milliseconds kMaxReconnectDelay{15000};
// How long a stop waits for the spool to be delivered while connected; with
// the goodbye (at most kGoodbyeWait) a stop ends within 5 s whatever the
// network does. While not connected a stop does not wait at all.
inline constexpr std::chrono::milliseconds kStopDeliveryWait{4000};
inline constexpr std::chrono::milliseconds kGoodbyeWait{500};
// A connection attempt (TCP, TLS handshake, CONNACK) that has not been
// answered by then is given up and tried again after the back-off: a
// firewall that drops packets answers never.
inline constexpr std::chrono::milliseconds kConnectTimeout{10000};

// How often the parameters are looked at for a change.
inline constexpr std::chrono::milliseconds kSensorsCheckInterval{1000};

enum class PublisherState : uint8_t { Stopped, Connecting, Connected, Disconnected, Refused };

struct PublisherStatus {
  PublisherState state = PublisherState::Stopped;
  uint64_t offered = 0;     // samples taken from the queue
  uint64_t delivered = 0;   // acknowledged by the broker
  uint64_t spooled = 0;     // held, not yet acknowledged
  uint64_t dropped = 0;     // removed unacknowledged: the spool was full
  uint64_t lost = 0;        // could not be written to the spool folder
  uint64_t damaged = 0;     // spooled, then unreadable: spool damaged or deleted
  uint64_t overflowed = 0;  // not taken: the queue was full
  uint64_t resumed = 0;     // found in the spool at the start
  uint64_t reconnects = 0;
  // Alarm messages not taken: kMaxPendingAlarmMessages already waited for
  // the publisher's thread.
  uint64_t alarmsOverflowed = 0;
  // The broker refused the last attempt (user name or password, not
  // authorised), or its certificate was refused; the reason was posted.
  bool refused = false;
  // The refusal was of the TLS handshake (the broker's certificate, or the
  // broker ended the handshake), not of the user.
  bool tlsRefused = false;
  // Why the last attempt failed or the connection was lost ("the broker's
  // certificate is not trusted (...)", "no answer within 10 s"); empty while
  // connected. Kept after a stop, for the final report.
  std::string reason;
};

// "fbg/" + the host name.
std::string DefaultTopicPrefix();
std::string HostName();

// A short state text for status lines: "MQTT: connected, 12 delivered" or
// "MQTT: disconnected (no answer within 10 s), 40 spooled, 3 dropped".
std::string PublisherStatusText(const PublisherStatus& status);

// Alarm events waiting for the publisher's thread; beyond this they are
// dropped and counted (PublisherStatus::alarmsOverflowed). A broker that is
// away does not make them wait here: they go on into the spool at the
// thread's next pass, so only a thread held longer than a burst of this many
// events loses any.
inline constexpr std::size_t kMaxPendingAlarmMessages = 4096;

class Publisher final : public SampleSink, public AlarmEventSink {
 public:
  explicit Publisher(MessageSink& sink);
  ~Publisher() override;  // Stop()
  Publisher(const Publisher&) = delete;
  Publisher& operator=(const Publisher&) = delete;

  // Checks the settings (CheckPublishConfig), opens the spool and starts the
  // thread (it connects by itself, never blocking: see kConnectTimeout).
  // Fails when a setting can never be sent, the spool folder cannot be used
  // or the thread cannot be started: nothing runs then.
  fbg::Status Start(const PublishConfig& config);

  // Producer: queues a copy of sample. A full queue counts it as overflowed.
  void Offer(const RecordSample& sample) noexcept;
  // The sampler's samples (SampleSink): Offer, each in order.
  void Sampled(const SampleBatch& batch) noexcept override {
    for (uint32_t i = 0; i < batch.Size(); ++i) Offer(batch[i]);
  }

  // The alarm events (AlarmEventSink): queued for the publisher's thread;
  // beyond kMaxPendingAlarmMessages an event is counted, not queued.
  void AlarmEventHappened(const AlarmEvent& event) override;
  void AlarmStateChanged(std::span<const ActiveAlarm> active, int64_t timeNs) override;

  // Publishes what is queued, waits up to kStopDeliveryWait for the spool to
  // be delivered while connected, says "offline", disconnects, saves the
  // spool and joins the thread: within 5 s whatever the network does. What
  // is left stays in the spool folder.
  void Stop();

  bool Running() const { return running_.load(std::memory_order_acquire); }
  PublisherStatus Status() const;
  std::string TopicPrefix() const { return prefix_; }

 private:
  void Run();
  void TakeQueued();
  void Connect();
  void Disconnect(bool clean);
  void SendFromSpool();
  void SendSensors();
  void TakeAlarms();
  void SendAlarmState();
  void Post(const std::string& text);
  void PostSpoolNotices();
  void ConnectFailed(const std::string& reason, bool refused);
  std::string WhyNotConnected(int rc, bool* refused);
  void SetReason(const std::string& reason);
  static void OnLog(struct mosquitto*, void* self, int level, const char* text);
  static void OnConnect(struct mosquitto*, void* self, int rc);
  static void OnDisconnect(struct mosquitto*, void* self, int rc);
  static void OnPublish(struct mosquitto*, void* self, int mid);
  void Acknowledge(int mid);

  MessageSink& sink_;
  PublishConfig config_;
  std::string prefix_;
  std::string readingsTopic_;
  std::string statusTopic_;
  std::string sensorsTopic_;
  std::string alarmsTopic_;
  std::string alarmStateTopic_;
  FrameQueue queue_;
  Spool spool_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};

  // Publisher thread only.
  struct mosquitto* mosq_ = nullptr;
  bool connected_ = false;
  bool teardown_ = false;
  struct Inflight {
    int mid;
    uint64_t index;
    bool acked;
  };
  std::vector<Inflight> inflight_;  // in index order
  bool publishing_ = false;         // inside mosquitto_publish
  std::vector<int> earlyAcks_;      // reported inside it
  std::string payload_;             // formatting buffer
  std::string message_;             // a message read from the spool
  std::string sensors_;             // the present description
  std::string sensorCounts_;        // the description without parameters
  std::chrono::steady_clock::time_point nextSensorsCheck_{};
  bool sensorsSent_ = false;
  uint64_t sequence_ = 0;
  std::chrono::milliseconds retryDelay_ = kFirstReconnectDelay;
  std::chrono::steady_clock::time_point nextAttempt_{};
  std::chrono::steady_clock::time_point connectDeadline_{};
  std::string lastError_;
  std::string libraryError_;  // the library's last error line of this attempt
  bool hostNameRefused_ = false;
  long verifyResult_ = 0;         // the broker certificate's, X509_V_OK (0) unless refused
  bool attemptReported_ = false;  // this attempt's failure was posted

  std::atomic<uint8_t> state_{static_cast<uint8_t>(PublisherState::Stopped)};
  std::atomic<uint64_t> offered_{0};
  std::atomic<uint64_t> delivered_{0};
  std::atomic<uint64_t> reconnects_{0};
  std::atomic<uint64_t> alarmsOverflowed_{0};
  std::atomic<bool> refused_{false};
  std::atomic<bool> tlsRefused_{false};

  // From the alarm dispatcher to the publisher's thread.
  std::mutex alarmMutex_;
  std::vector<std::string> alarmPending_;  // under alarmMutex_
  std::string alarmStatePending_;          // under alarmMutex_; empty: no change
  std::vector<std::string> alarmTaken_;    // publisher thread only
  std::string alarmState_;                 // publisher thread only: the latest
  bool alarmStateSent_ = false;
  mutable std::mutex reasonMutex_;
  std::string reason_;  // under reasonMutex_
};

}  // namespace fbg
