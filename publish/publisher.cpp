/*
 * Publishes samples to an MQTT broker from a thread of its own. Offer copies samples into queue_;
 * the thread formats each one into the spool, which is on disk or in memory, and sends spooled
 * messages in order with at most kMaxInflightMessages unacknowledged. Spool entries are released
 * once a run of leading acknowledgements is complete. Alarm events and alarm state come from other
 * threads under alarmMutex_: events are spooled behind a mark, while the alarm state and the
 * sensors description are retained messages sent again after each connect. Connecting is
 * asynchronous and driven by mosquitto_loop; Disconnect rewinds the spool so unacknowledged
 * messages go out again.
 */
#include "publish/publisher.h"

#include <mosquitto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include "core/thread_name.h"
#include "publish/alarm_payload.h"
#include "publish/publish_checks.h"

namespace fbg {
namespace {

// The first bytes of an alarm event in the spool: no reading payload (JSON
// or line protocol) starts with a control character.
constexpr std::string_view kAlarmSpoolMark =
    "\x01"
    "alarms\n";

constexpr auto kRelaxed = std::memory_order_relaxed;
using Clock = std::chrono::steady_clock;

// A short loop timeout brings the thread back every few milliseconds to take queued samples and
// alarms and to see a stop.
constexpr int kLoopTimeoutMs = 2;
constexpr std::chrono::milliseconds kIdleSleep{2};
constexpr char kOnline[] = "online";
constexpr char kOffline[] = "offline";

void InitLibrary() {
  // call_once initialises the library only once, however many publishers start or restart.
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string ErrorText(int rc) {
  // errno is read at once, while it still holds the failing call's error.
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(rc);
}

// "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
// -> "certificate verify failed".
std::string OpenSslReason(const std::string& line) {
  // Keeps what follows the last colon; a line without a colon is kept whole.
  const size_t colon = line.rfind(':');
  return colon == std::string::npos ? line : line.substr(colon + 1);
}

// CONNACK codes that will not change by trying again: protocol version,
// client id, user name or password, not authorised. 3 (server unavailable)
// is passing.
bool RefusalForGood(int rc) { return rc == 1 || rc == 2 || rc == 4 || rc == 5; }

// Integer division truncates, so 1500 ms is written as "1 s".
std::string Seconds(std::chrono::milliseconds d) { return std::to_string(d.count() / 1000) + " s"; }

}  // namespace

std::string HostName() {
  char name[256] = {};
  // One byte is held back and the buffer is zeroed, so the name stays terminated even when it is
  // truncated; a failure or an empty name gives "localhost".
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

std::string DefaultTopicPrefix() { return "fbg/" + HostName(); }

std::string PublisherStatusText(const PublisherStatus& s) {
  std::string text = "MQTT: ";
  switch (s.state) {
    case PublisherState::Stopped:
      text += "stopped";
      break;
    case PublisherState::Connecting:
      text += "connecting";
      break;
    case PublisherState::Connected:
      text += "connected";
      break;
    case PublisherState::Disconnected:
      text += "disconnected";
      break;
    case PublisherState::Refused:
      text += "connection refused";
      break;
  }
  // A reason is shown only while connecting, disconnected or refused, never when connected or
  // stopped.
  if (!s.reason.empty() && s.state != PublisherState::Connected &&
      s.state != PublisherState::Stopped) {
    text += " (" + s.reason + ")";
  }
  // Delivered is always shown; the loss and backlog counters appear only when above zero.
  text += ", " + std::to_string(s.delivered) + " delivered";
  if (s.spooled > 0) text += ", " + std::to_string(s.spooled) + " spooled";
  if (s.dropped > 0) text += ", " + std::to_string(s.dropped) + " dropped (spool full)";
  if (s.lost > 0) text += ", " + std::to_string(s.lost) + " lost (spool write failed)";
  if (s.damaged > 0) text += ", " + std::to_string(s.damaged) + " lost (spool damaged or deleted)";
  if (s.overflowed > 0) text += ", " + std::to_string(s.overflowed) + " not queued";
  if (s.alarmsOverflowed > 0) {
    text += ", " + std::to_string(s.alarmsOverflowed) + " alarm messages not queued";
  }
  return text;
}

Publisher::Publisher(MessageSink& sink) : sink_(sink) {}

Publisher::~Publisher() { Stop(); }

fbg::Status Publisher::Start(const PublishConfig& config) {
  // A restart first joins the previous thread, so only one Run uses the members below.
  Stop();
  InitLibrary();
  config_ = config;
  // A QoS outside 0..2, for example 3, falls back to the default of 1.
  if (config_.qos < 0 || config_.qos > 2) config_.qos = kDefaultMqttQos;
  if (config_.station.empty()) config_.station = HostName();
  if (config_.clientId.empty()) {
    config_.clientId = "fbg-" + HostName() + "-" + std::to_string(::getpid());
  }
  // Trailing slashes are trimmed, so "plant//" becomes "plant", while a lone "/" is kept because
  // the loop stops at one character.
  prefix_ = config_.topicPrefix.empty() ? DefaultTopicPrefix() : config_.topicPrefix;
  while (prefix_.size() > 1 && prefix_.back() == '/') prefix_.pop_back();
  // Refused here, not retried for ever: the broker could never take them.
  // fbg::: Status alone names this class's PublisherStatus getter here.
  if (fbg::Status checked = CheckPublishConfig(config_); !checked) return checked;
  // The prefix is checked again after the default was put in and slashes were trimmed.
  if (fbg::Status checked = CheckTopicPrefix(prefix_); !checked) return checked;
  readingsTopic_ = prefix_ + "/readings";
  statusTopic_ = prefix_ + "/status";
  sensorsTopic_ = prefix_ + "/sensors";
  alarmsTopic_ = prefix_ + "/alarms";
  alarmStateTopic_ = prefix_ + "/alarm-state";
  // Each failure undoes what came before it: a failed spool open releases the queue, and a failed
  // thread start closes the spool and releases the queue.
  if (!queue_.Allocate(kPublishQueueSlots)) {
    return Fail("Not enough memory for the publishing queue.");
  }
  if (std::string why; !spool_.Open(config_.spoolDir, config_.spoolMaxBytes, &why)) {
    queue_.Release();
    return Fail(std::move(why));
  }
  PostSpoolNotices();
  // Numbering starts from the spool's next index, the same value TakeQueued goes back to after a
  // failed append.
  sequence_ = spool_.NextIndex();
  payload_.resize(kMaxPayloadBytes);
  inflight_.clear();
  sensors_.clear();
  sensorCounts_.clear();
  nextSensorsCheck_ = Clock::now();
  sensorsSent_ = false;
  alarmState_.clear();
  alarmStateSent_ = false;
  connected_ = teardown_ = false;
  retryDelay_ = kFirstReconnectDelay;
  nextAttempt_ = Clock::now();
  lastError_.clear();
  SetReason({});
  offered_ = delivered_ = reconnects_ = alarmsOverflowed_ = 0;
  refused_ = tlsRefused_ = false;
  stop_.store(false);
  state_.store(static_cast<uint8_t>(PublisherState::Connecting));
  // running_ is released last, so an Offer that sees it with acquire also sees the allocated
  // queue.
  running_.store(true, std::memory_order_release);
  try {
    thread_ = std::thread(&Publisher::Run, this);
  } catch (const std::system_error& e) {
    running_.store(false);
    spool_.Close();
    queue_.Release();
    return Fail(std::string("Cannot start the publishing thread: ") + e.what());
  }
  return Done();
}

void Publisher::Offer(const RecordSample& sample) noexcept {
  // Samples are dropped while not running or once a stop is asked for; a null slot from Reserve
  // means the sample is not queued.
  if (!running_.load(std::memory_order_acquire) || stop_.load(kRelaxed)) return;
  if (RecordSample* slot = queue_.Reserve()) {
    *slot = sample;
    queue_.Publish();
  }
}

void Publisher::Stop() {
  if (!thread_.joinable()) return;
  stop_.store(true, std::memory_order_release);
  // Run drains for up to kStopDeliveryWait before returning; the queue is released only after the
  // join, so the thread never reads freed slots.
  thread_.join();
  queue_.Release();
  running_.store(false, std::memory_order_release);
}

PublisherStatus Publisher::Status() const {
  PublisherStatus s;
  s.state = static_cast<PublisherState>(state_.load(kRelaxed));
  // Each field is read on its own, so one status may mix values taken at slightly different
  // moments.
  const SpoolCounts c = spool_.Counts();
  s.offered = offered_.load(kRelaxed);
  s.delivered = delivered_.load(kRelaxed);
  s.spooled = c.pending;
  s.dropped = c.dropped;
  s.lost = c.lost;
  s.damaged = c.damaged;
  s.overflowed = queue_.Overflowed();
  s.alarmsOverflowed = alarmsOverflowed_.load(kRelaxed);
  s.resumed = c.resumed;
  s.reconnects = reconnects_.load(kRelaxed);
  s.refused = refused_.load(kRelaxed);
  s.tlsRefused = tlsRefused_.load(kRelaxed);
  {
    const std::lock_guard<std::mutex> lock(reasonMutex_);
    s.reason = reason_;
  }
  return s;
}

void Publisher::Post(const std::string& text) { sink_.Post(WindowMessage::StatusText, text); }

void Publisher::PostSpoolNotices() {
  std::string notice;
  while (spool_.TakeNotice(&notice)) Post("MQTT: " + notice);
}

void Publisher::SetReason(const std::string& reason) {
  const std::lock_guard<std::mutex> lock(reasonMutex_);
  reason_ = reason;
}

void Publisher::Run() {
  NameThisThread(kPublisherThreadName);
  auto nextSync = Clock::now() + kSpoolSyncInterval;
  Clock::time_point stopDeadline{};
  bool stopping = false;
  for (;;) {
    // The first sight of stop_ starts a drain: the deadline is set once and no new connection is
    // attempted after that.
    if (!stopping && stop_.load(std::memory_order_acquire)) {
      stopping = true;
      stopDeadline = Clock::now() + kStopDeliveryWait;
    }
    TakeQueued();
    TakeAlarms();
    // A new client is made only after the back-off time set by Disconnect or a failed client
    // creation.
    if (mosq_ == nullptr && !stopping && Clock::now() >= nextAttempt_) Connect();
    if (connected_) {
      SendSensors();
      SendAlarmState();
      SendFromSpool();
    }
    if (mosq_ != nullptr) {
      const int rc = mosquitto_loop(mosq_, kLoopTimeoutMs, 1);
      if (connected_) {
        // Only the first error of a session is reported; with teardown_ set, later errors stay
        // silent until Disconnect.
        if (rc != MOSQ_ERR_SUCCESS && !teardown_) {
          lastError_ = ErrorText(rc);
          SetReason(lastError_);
          Post("MQTT: connection lost: " + lastError_);
          teardown_ = true;
        }
      } else if (!attemptReported_) {
        // The library may already have closed the socket (and called
        // OnDisconnect): the reason is taken from what it returned.
        if (rc != MOSQ_ERR_SUCCESS) {
          bool refused = false;
          const std::string why = WhyNotConnected(rc, &refused);
          ConnectFailed(why, refused);
        } else if (teardown_) {
          ConnectFailed("the other end closed the connection without an MQTT answer", false);
        } else if (Clock::now() >= connectDeadline_) {
          ConnectFailed("no answer within " + Seconds(kConnectTimeout), false);
        }
      }
      // The client is destroyed after mosquitto_loop has returned, never from inside one of its
      // callbacks.
      if (teardown_) Disconnect(false);
    } else {
      std::this_thread::sleep_for(kIdleSleep);
    }
    const auto now = Clock::now();
    if (now >= nextSync) {
      // Sync failures are posted only for an on-disk spool.
      if (!spool_.Sync() && spool_.OnDisk()) {
        Post(std::string("MQTT: spool write failed: ") + std::strerror(spool_.LastError()));
      }
      PostSpoolNotices();
      nextSync = now + kSpoolSyncInterval;
    }
    if (stopping) {
      const bool allDelivered = spool_.Empty() && inflight_.empty() && queue_.Ready() == 0;
      // The drain ends when nothing is left, when no connection is up (nothing more can go out),
      // or at the deadline.
      if (allDelivered || !connected_ || now >= stopDeadline) break;
    }
  }
  // Samples and alarms that arrived during the drain are moved into the spool once more before it
  // closes.
  TakeQueued();
  TakeAlarms();
  if (mosq_ != nullptr) Disconnect(true);
  spool_.Close();
  PostSpoolNotices();
  const SpoolCounts c = spool_.Counts();
  // Messages still pending survive only with a spool folder; the in-memory spool loses them.
  if (c.pending > 0) {
    Post("MQTT: " + std::to_string(c.pending) + " messages not delivered" +
         (spool_.OnDisk() ? " are kept in the spool for the next start."
                          : " are lost (no spool folder)."));
  }
  state_.store(static_cast<uint8_t>(PublisherState::Stopped));
}

void Publisher::TakeQueued() {
  // Ready is read again after each batch, so samples added while formatting are taken in the same
  // call; At(0) works because Pop(1) moves the head past each sample.
  for (uint32_t ready = queue_.Ready(); ready > 0; ready = queue_.Ready()) {
    for (uint32_t i = 0; i < ready; ++i) {
      const RecordSample& sample = queue_.At(0);
      const size_t n =
          FormatPayload(config_.format, sample, sequence_, config_.station, payload_.data());
      ++sequence_;
      // The description is made again when the present channels or sensors
      // change, and once a second for changed parameters.
      const std::string counts = FormatSensorsPayload(sample, config_.format);
      const auto now = Clock::now();
      // A parameter change without a channel change is noticed by the first sample after
      // kSensorsCheckInterval has passed.
      if (counts != sensorCounts_ || now >= nextSensorsCheck_) {
        sensorCounts_ = counts;
        nextSensorsCheck_ = now + kSensorsCheckInterval;
        std::string sensors =
            config_.sensorTable == nullptr
                ? counts
                : FormatSensorsPayload(sample, config_.format, config_.sensorTable);
        // sensorsSent_ is reset only when the text differs, so an unchanged description is not
        // published again.
        if (sensors != sensors_) {
          sensors_ = std::move(sensors);
          sensorsSent_ = false;
        }
      }
      if (!spool_.Append(std::string_view(payload_.data(), n))) {
        PostSpoolNotices();
        // After a failed append, the sequence goes back to the spool's next index.
        sequence_ = spool_.NextIndex();
        Post(std::string("MQTT: spool write failed: ") + std::strerror(spool_.LastError()));
      }
      // Freed one by one, so that a producer sees room as soon as there is.
      queue_.Pop(1);
      offered_.fetch_add(1, kRelaxed);
    }
  }
}

void Publisher::Connect() {
  state_.store(static_cast<uint8_t>(PublisherState::Connecting), kRelaxed);
  // A clean session; this is passed as the userdata that every static callback casts back to
  // Publisher.
  mosq_ = mosquitto_new(config_.clientId.c_str(), true, this);
  if (mosq_ == nullptr) {
    Post(std::string("MQTT: cannot create the client: ") + std::strerror(errno));
    nextAttempt_ = Clock::now() + kMaxReconnectDelay;
    return;
  }
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_max_inflight_messages_set(mosq_, kMaxInflightMessages);
  mosquitto_log_callback_set(mosq_, &Publisher::OnLog);
  mosquitto_connect_callback_set(mosq_, &Publisher::OnConnect);
  mosquitto_disconnect_callback_set(mosq_, &Publisher::OnDisconnect);
  mosquitto_publish_callback_set(mosq_, &Publisher::OnPublish);
  int rc = MOSQ_ERR_SUCCESS;
  if (!config_.user.empty()) {
    // An empty password passes nullptr, so only the user name is sent.
    rc = mosquitto_username_pw_set(mosq_, config_.user.c_str(),
                                   config_.password.empty() ? nullptr : config_.password.c_str());
  }
  if (rc == MOSQ_ERR_SUCCESS) {
    // The retained QoS 1 will makes the broker publish "offline" if the connection ends without a
    // goodbye.
    rc = mosquitto_will_set(mosq_, statusTopic_.c_str(), sizeof kOffline - 1, kOffline, 1, true);
  }
  if (rc == MOSQ_ERR_SUCCESS && config_.broker.tls) {
    const char* ca = config_.caFile.empty() ? nullptr : config_.caFile.c_str();
    // Without a CA file, the system certificate folder is used.
    const char* caPath = ca == nullptr ? "/etc/ssl/certs" : nullptr;
    rc = mosquitto_tls_set(mosq_, ca, caPath,
                           config_.certFile.empty() ? nullptr : config_.certFile.c_str(),
                           config_.keyFile.empty() ? nullptr : config_.keyFile.c_str(), nullptr);
  }
  // The diagnostics are cleared before each attempt, so WhyNotConnected reads only what this
  // attempt logged.
  libraryError_.clear();
  hostNameRefused_ = false;
  verifyResult_ = X509_V_OK;
  attemptReported_ = false;
  connectDeadline_ = Clock::now() + kConnectTimeout;
  if (rc == MOSQ_ERR_SUCCESS) {
    // Started here, finished by mosquitto_loop: neither a silent network nor
    // a slow TLS handshake holds this thread (and with it the spool and a
    // stop); kConnectTimeout bounds the attempt.
    rc = mosquitto_connect_async(mosq_, config_.broker.host.c_str(), config_.broker.port,
                                 config_.keepAliveSeconds);
  }
  // A synchronous failure is reported and the client destroyed at once; Disconnect sets the next
  // attempt time.
  if (rc != MOSQ_ERR_SUCCESS) {
    bool refused = false;
    const std::string why = WhyNotConnected(rc, &refused);
    ConnectFailed(why, refused);
    Disconnect(false);
  }
}

// Causes are tried in order: host name mismatch, certificate verification, an OpenSSL log line,
// then protocol or lost-connection errors, and otherwise the library's text. Only the TLS causes
// set refused.
std::string Publisher::WhyNotConnected(int rc, bool* refused) {
  *refused = false;
  const std::string library = ErrorText(rc);
  if (config_.broker.tls) {
    if (hostNameRefused_) {
      *refused = true;
      return "the broker's certificate is not made out to " + config_.broker.host +
             " (host name mismatch)";
    }
    SSL* ssl = static_cast<SSL*>(mosquitto_ssl_get(mosq_));
    // The result captured in OnLog comes first, because the TLS session may already be freed when
    // this runs.
    const long verify = verifyResult_ != X509_V_OK ? verifyResult_
                        : ssl == nullptr           ? X509_V_OK
                                                   : SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
      *refused = true;
      const std::string what = X509_verify_cert_error_string(verify);
      if (verify == X509_V_ERR_CERT_HAS_EXPIRED) return "the broker's certificate has expired";
      if (verify == X509_V_ERR_CERT_NOT_YET_VALID)
        return "the broker's certificate is not yet valid";
      return "the broker's certificate is not trusted (" + what + ")";
    }
    if (libraryError_.starts_with("OpenSSL")) {
      // The broker ended the handshake (it wants a client certificate, or
      // none it trusts) or the other end does not speak TLS.
      *refused = true;
      return "TLS handshake failed: " + OpenSslReason(libraryError_);
    }
  }
  if (rc == MOSQ_ERR_PROTOCOL || rc == MOSQ_ERR_MALFORMED_PACKET) {
    return "the other end answered, but not as an MQTT broker (" + library + ")";
  }
  // A reset is recognised by comparing texts, since ErrorText returns only the strerror text of
  // errno.
  if (rc == MOSQ_ERR_CONN_LOST || (rc == MOSQ_ERR_ERRNO && library == std::strerror(ECONNRESET))) {
    return "the other end closed the connection without an MQTT answer";
  }
  return library;
}

void Publisher::ConnectFailed(const std::string& reason, bool refused) {
  // Only WhyNotConnected's TLS causes pass refused as true, so both flags are raised together.
  if (refused) {
    refused_.store(true, kRelaxed);
    tlsRefused_.store(true, kRelaxed);
    state_.store(static_cast<uint8_t>(PublisherState::Refused), kRelaxed);
  }
  // A reason equal to the last one is not posted again, so retrying a broker that stays
  // unreachable is logged once until the cause changes.
  if (reason != lastError_) {
    Post("MQTT: cannot connect to " + config_.broker.host + ":" +
         std::to_string(config_.broker.port) + ": " + reason +
         (!refused          ? " (retrying)"
          : spool_.OnDisk() ? " (messages stay in the spool)"
                            : ""));
  }
  lastError_ = reason;
  SetReason(reason);
  attemptReported_ = true;
  // teardown_ makes Run destroy the client after this pass of its loop.
  teardown_ = true;
}

void Publisher::OnLog(struct mosquitto* mosq, void* self, int level, const char* text) {
  auto* p = static_cast<Publisher*>(self);
  // Only error and warning lines are looked at.
  if ((level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)) == 0 || text == nullptr) return;
  const std::string line = text;
  if (line.find("host name verification failed") != std::string::npos) p->hostNameRefused_ = true;
  // Taken now: a failure found while reading frees the TLS session before
  // mosquitto_loop returns.
  if (line.starts_with("OpenSSL") && p->verifyResult_ == X509_V_OK) {
    if (SSL* ssl = static_cast<SSL*>(mosquitto_ssl_get(mosq))) {
      p->verifyResult_ = SSL_get_verify_result(ssl);
    }
  }
  // The first OpenSSL line names the cause; later ones repeat it.
  if (!p->libraryError_.starts_with("OpenSSL")) p->libraryError_ = line;
}

void Publisher::Disconnect(bool clean) {
  if (mosq_ == nullptr) return;
  // The goodbye and "offline" are sent only on a clean stop of a live session; otherwise the will
  // tells the broker.
  if (clean && connected_) {
    mosquitto_publish(mosq_, nullptr, statusTopic_.c_str(), sizeof kOffline - 1, kOffline, 1, true);
    // Let the last messages and the "offline" go out before the goodbye, for
    // a bounded time: a broker that stopped reading gets no more.
    const auto until = Clock::now() + kGoodbyeWait;
    while (mosquitto_want_write(mosq_) && Clock::now() < until) mosquitto_loop(mosq_, 10, 1);
    // One more loop pass lets the DISCONNECT packet be written before the client is destroyed.
    mosquitto_disconnect(mosq_);
    mosquitto_loop(mosq_, 10, 1);
  }
  mosquitto_destroy(mosq_);
  mosq_ = nullptr;
  const bool wasConnected = connected_;
  connected_ = false;
  teardown_ = false;
  // The spool is rewound and the in-flight list cleared, so unacknowledged messages go out again
  // on the next connection; the retained sensors and alarm state are marked unsent.
  inflight_.clear();
  spool_.Rewind();
  sensorsSent_ = false;
  alarmStateSent_ = false;
  // Refused is kept, so the status goes on showing why.
  if (state_.load(kRelaxed) != static_cast<uint8_t>(PublisherState::Refused)) {
    state_.store(static_cast<uint8_t>(PublisherState::Disconnected), kRelaxed);
  }
  // Back-off: a session that had connected starts again at the first delay, and each failure
  // doubles the delay up to the maximum (d, 2d, 4d and so on).
  if (wasConnected) retryDelay_ = kFirstReconnectDelay;
  nextAttempt_ = Clock::now() + retryDelay_;
  retryDelay_ = std::min(retryDelay_ * 2, kMaxReconnectDelay);
}

void Publisher::SendSensors() {
  // A failed publish leaves sensorsSent_ false, so it is tried again on the next pass.
  if (sensorsSent_ || sensors_.empty()) return;
  if (mosquitto_publish(mosq_, nullptr, sensorsTopic_.c_str(), static_cast<int>(sensors_.size()),
                        sensors_.data(), 1, true) == MOSQ_ERR_SUCCESS) {
    sensorsSent_ = true;
  }
}

void Publisher::AlarmEventHappened(const AlarmEvent& event) {
  std::string message = std::string(kAlarmSpoolMark) + FormatAlarmEventJson(event);
  std::lock_guard lock(alarmMutex_);
  // Beyond kMaxPendingAlarmMessages waiting events, new ones are only counted as overflowed.
  if (alarmPending_.size() >= kMaxPendingAlarmMessages) {
    alarmsOverflowed_.fetch_add(1, kRelaxed);
    return;
  }
  alarmPending_.push_back(std::move(message));
}

void Publisher::AlarmStateChanged(std::span<const ActiveAlarm> active, int64_t timeNs) {
  std::string state = FormatAlarmStateJson(active, timeNs);
  std::lock_guard lock(alarmMutex_);
  // Only the latest state is kept; one not yet taken is overwritten.
  alarmStatePending_ = std::move(state);
}

void Publisher::TakeAlarms() {
  {
    std::lock_guard lock(alarmMutex_);
    // The swap empties the pending list under the lock; the spool appends run outside it, so
    // producers are not held up by disk writes.
    alarmTaken_.swap(alarmPending_);
    if (!alarmStatePending_.empty()) {
      alarmState_ = std::move(alarmStatePending_);
      alarmStatePending_.clear();
      alarmStateSent_ = false;
    }
  }
  for (const std::string& message : alarmTaken_) {
    if (!spool_.Append(message)) {
      PostSpoolNotices();
      Post(std::string("MQTT: spool write failed: ") + std::strerror(spool_.LastError()));
    }
  }
  alarmTaken_.clear();
}

void Publisher::SendAlarmState() {
  if (alarmStateSent_ || alarmState_.empty()) return;
  if (mosquitto_publish(mosq_, nullptr, alarmStateTopic_.c_str(),
                        static_cast<int>(alarmState_.size()), alarmState_.data(), 1,
                        true) == MOSQ_ERR_SUCCESS) {
    alarmStateSent_ = true;
  }
}

void Publisher::SendFromSpool() {
  uint64_t index = 0;
  // The window is filled up to kMaxInflightMessages; Next advances past each message it hands out.
  while (inflight_.size() < static_cast<size_t>(kMaxInflightMessages) &&
         spool_.Next(&index, &message_)) {
    int mid = 0;
    // A QoS 0 message can be written, and reported, inside the call.
    earlyAcks_.clear();
    publishing_ = true;
    // An alarm event is marked in the spool; everything else is a reading
    // (spools of earlier versions hold readings only, none of them marked).
    const bool alarm = message_.starts_with(kAlarmSpoolMark);
    const std::string& topic = alarm ? alarmsTopic_ : readingsTopic_;
    const std::size_t skip = alarm ? kAlarmSpoolMark.size() : 0;
    const int rc =
        mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(message_.size() - skip),
                          message_.data() + skip, config_.qos, false);
    publishing_ = false;
    if (rc != MOSQ_ERR_SUCCESS) {
      // The message was already taken from the spool; Disconnect's Rewind sends it again on a
      // later connection.
      lastError_ = ErrorText(rc);
      teardown_ = true;
      return;
    }
    inflight_.push_back({mid, index, false});
    if (std::find(earlyAcks_.begin(), earlyAcks_.end(), mid) != earlyAcks_.end()) {
      Acknowledge(mid);
    }
  }
}

void Publisher::OnConnect(struct mosquitto*, void* self, int rc) {
  auto* p = static_cast<Publisher*>(self);
  if (rc != 0) {
    const std::string reason = mosquitto_connack_string(rc);
    const bool refused = RefusalForGood(rc);
    if (refused) {
      p->state_.store(static_cast<uint8_t>(PublisherState::Refused), kRelaxed);
      p->refused_.store(true, kRelaxed);
    }
    if (reason != p->lastError_) {
      p->Post("MQTT: the broker refused the connection: " + reason +
              (p->spool_.OnDisk() ? " (messages stay in the spool)" : ""));
    }
    p->lastError_ = reason;
    p->attemptReported_ = true;
    // Codes 4 and 5 get plain wording in the status; other codes keep the library's text.
    p->SetReason(rc == 4   ? "user name or password not accepted"
                 : rc == 5 ? "not authorised"
                           : reason);
    p->teardown_ = true;
    return;
  }
  p->connected_ = true;
  p->refused_.store(false, kRelaxed);
  p->tlsRefused_.store(false, kRelaxed);
  p->state_.store(static_cast<uint8_t>(PublisherState::Connected), kRelaxed);
  // "connected again" is posted only after a failure that followed at least one earlier
  // connection.
  if (p->lastError_.empty() || p->reconnects_.load(kRelaxed) == 0) {
    p->Post("MQTT: connected to " + p->config_.broker.host + ":" +
            std::to_string(p->config_.broker.port));
  } else {
    p->Post("MQTT: connected again to " + p->config_.broker.host + ":" +
            std::to_string(p->config_.broker.port));
  }
  p->lastError_.clear();
  p->SetReason({});
  p->reconnects_.fetch_add(1, kRelaxed);
  p->retryDelay_ = kFirstReconnectDelay;
  // The retained "online" replaces the will's "offline" on the status topic.
  mosquitto_publish(p->mosq_, nullptr, p->statusTopic_.c_str(), sizeof kOnline - 1, kOnline, 1,
                    true);
}

void Publisher::OnDisconnect(struct mosquitto*, void* self, int rc) {
  auto* p = static_cast<Publisher*>(self);
  // The loss is posted only when a session was up; teardown_ is set in every case.
  if (rc != 0 && p->connected_) {
    p->lastError_ = "connection lost";
    p->SetReason(p->lastError_);
    p->Post("MQTT: connection to " + p->config_.broker.host + ":" +
            std::to_string(p->config_.broker.port) + " lost (messages are spooled)");
  }
  p->teardown_ = true;
}

void Publisher::OnPublish(struct mosquitto*, void* self, int mid) {
  auto* p = static_cast<Publisher*>(self);
  if (p->publishing_) p->earlyAcks_.push_back(mid);
  p->Acknowledge(mid);
}

void Publisher::Acknowledge(int mid) {
  const auto it = std::find_if(inflight_.begin(), inflight_.end(),
                               [mid](const Inflight& m) { return m.mid == mid; });
  // Messages published with a null mid pointer are never listed, so their acknowledgements end
  // here.
  if (it == inflight_.end()) return;  // status, sensors, or not yet listed
  it->acked = true;
  size_t done = 0;
  while (done < inflight_.size() && inflight_[done].acked) ++done;
  if (done == 0) return;
  const uint64_t next = inflight_[done - 1].index + 1;
  inflight_.erase(inflight_.begin(), inflight_.begin() + static_cast<std::ptrdiff_t>(done));
  delivered_.fetch_add(done, kRelaxed);
  spool_.Release(next);
}

}  // namespace fbg
