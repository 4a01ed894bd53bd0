/*
 * Subscribes to the station topics under root_ on an MQTT broker through libmosquitto and hands
 * every message, stamped with its arrival time, to the StationModel. Start creates the client,
 * sets its options, asks for an asynchronous connection and starts the library's network thread.
 * From then on the callbacks run on that thread and receive this object as their user pointer.
 * OnConnect subscribes again after each connection, OnDisconnect reports a lost one, and Stop
 * disconnects, stops the thread and destroys the client. Problems go to report_, with a refusal
 * repeated unchanged reported only once.
 */
#include "web/broker_subscriber.h"

#include <mosquitto.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>

#include "publish/publisher.h"

namespace fbg::web {
namespace {

constexpr int kKeepAliveSeconds = 30;
// Reconnection waits 1 s at first, then grows exponentially (the last argument of the delay
// setting) up to 10 s.
constexpr unsigned kReconnectDelayS = 1;
constexpr unsigned kMaxReconnectDelayS = 10;
// What a station says of its state (status with its last will, sensors,
// alarms) must arrive: QoS 1, so that a busy moment at the broker cannot
// drop it. Readings come ten times a second and the newest wins: QoS 0, so
// that a broker with a slow subscriber drops old ones instead of queueing.
struct Subscription {
  const char* level;
  int qos;
};
constexpr Subscription kSubscriptions[] = {
    {"status", 1}, {"sensors", 1}, {"readings", 0}, {"alarms", 1}, {"alarm-state", 1}};

// Wall-clock milliseconds since the epoch, taken when the message arrives here.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string ErrorText(int rc) {
  // MOSQ_ERR_ERRNO means the reason is in errno, which says more than the library's generic text.
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(rc);
}

}  // namespace

BrokerSubscriber::BrokerSubscriber(StationModel& model, std::string root, Report report)
    : model_(model), root_(std::move(root)), report_(std::move(report)) {}

BrokerSubscriber::~BrokerSubscriber() { Stop(); }

Status BrokerSubscriber::Start(const BrokerConnection& connection) {
  // The library is initialised once per process, however many subscribers start.
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
  connection_ = connection;
  // Host name and process id make the client id differ between instances, since a broker drops an
  // older client that connects with the same id.
  const std::string id = "fbg-web-" + HostName() + "-" + std::to_string(::getpid());
  // Clean session: the broker keeps no subscriptions between connections, which is why OnConnect
  // subscribes every time.
  mosq_ = mosquitto_new(id.c_str(), true, this);
  if (mosq_ == nullptr)
    return Fail("cannot make an MQTT client: " + std::string(std::strerror(errno)));
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_connect_callback_set(mosq_, &BrokerSubscriber::OnConnect);
  mosquitto_disconnect_callback_set(mosq_, &BrokerSubscriber::OnDisconnect);
  mosquitto_message_callback_set(mosq_, &BrokerSubscriber::OnMessage);
  mosquitto_reconnect_delay_set(mosq_, kReconnectDelayS, kMaxReconnectDelayS, true);
  int rc = MOSQ_ERR_SUCCESS;
  if (!connection_.user.empty()) {
    rc = mosquitto_username_pw_set(
        mosq_, connection_.user.c_str(),
        connection_.password.empty() ? nullptr : connection_.password.c_str());
    if (rc != MOSQ_ERR_SUCCESS) return Fail("--mqtt-user: " + ErrorText(rc));
  }
  if (connection_.broker.tls) {
    const char* ca = connection_.caFile.empty() ? nullptr : connection_.caFile.c_str();
    // With no CA file given, the system certificate directory is used instead.
    const char* caPath = ca == nullptr ? "/etc/ssl/certs" : nullptr;
    rc = mosquitto_tls_set(
        mosq_, ca, caPath, connection_.certFile.empty() ? nullptr : connection_.certFile.c_str(),
        connection_.keyFile.empty() ? nullptr : connection_.keyFile.c_str(), nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      return Fail("the TLS settings cannot be used (--mqtt-cafile, --mqtt-cert, --mqtt-key): " +
                  ErrorText(rc));
    }
  }
  rc = mosquitto_connect_async(mosq_, connection_.broker.host.c_str(), connection_.broker.port,
                               kKeepAliveSeconds);
  // Not fatal: the network thread started below keeps retrying the connection.
  if (rc != MOSQ_ERR_SUCCESS) {
    // Retried by the network thread: the broker may come later.
    report_("fbg-web: broker " + connection_.broker.host + ":" +
            std::to_string(connection_.broker.port) + " not reached yet: " + ErrorText(rc) +
            " (trying again)");
  }
  rc = mosquitto_loop_start(mosq_);
  if (rc != MOSQ_ERR_SUCCESS) return Fail("cannot start the MQTT client: " + ErrorText(rc));
  started_ = true;
  return Done();
}

void BrokerSubscriber::Stop() {
  if (mosq_ == nullptr) return;
  // started_ is set only after the loop started, so a Start that failed earlier still has its
  // client destroyed here.
  if (started_) {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    started_ = false;
  }
  mosquitto_destroy(mosq_);
  mosq_ = nullptr;
}

void BrokerSubscriber::OnConnect(struct mosquitto* m, void* self, int rc) {
  auto* s = static_cast<BrokerSubscriber*>(self);
  const std::string where =
      s->connection_.broker.host + ":" + std::to_string(s->connection_.broker.port);
  // A non-zero rc is the broker's refusal code; lastProblem_ silences repeats of the same refusal
  // until a connection succeeds.
  if (rc != 0) {
    const std::string problem = mosquitto_connack_string(rc);
    if (problem != s->lastProblem_) {
      s->report_("fbg-web: the broker " + where + " refused the connection: " + problem);
      s->lastProblem_ = problem;
    }
    return;
  }
  s->lastProblem_.clear();
  s->connected_.store(true, std::memory_order_relaxed);
  s->report_("fbg-web: connected to the broker " + where);
  for (const Subscription& sub : kSubscriptions) {
    const std::string filter = s->root_ + "/+/" + sub.level;
    mosquitto_subscribe(m, nullptr, filter.c_str(), sub.qos);
  }
}

void BrokerSubscriber::OnDisconnect(struct mosquitto*, void* self, int rc) {
  auto* s = static_cast<BrokerSubscriber*>(self);
  // The exchange reports a loss once per connection, and never for a refused connection, which did
  // not set connected_. An rc of 0 is a disconnect asked for, as in Stop.
  if (s->connected_.exchange(false, std::memory_order_relaxed) && rc != 0) {
    s->report_("fbg-web: the connection to the broker " + s->connection_.broker.host + ":" +
               std::to_string(s->connection_.broker.port) + " was lost (trying again)");
  }
}

void BrokerSubscriber::OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* m) {
  auto* s = static_cast<BrokerSubscriber*>(self);
  // A message with no topic or a negative length is dropped.
  if (m->topic == nullptr || m->payloadlen < 0) return;
  s->model_.OnMessage(
      m->topic,
      std::string_view(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen)),
      NowMs());
}

}  // namespace fbg::web
