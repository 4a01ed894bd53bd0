#pragma once
// fbg-web's client of the broker: subscribes to ROOT/+/status, /sensors,
// /readings, /alarms and /alarm-state and hands every message to the
// station model, on libmosquitto's own network thread. Reconnects by itself
// (every 1 to 10 s) and subscribes again each time; reports each change of
// its connection in one line to the given function (called on the network
// thread). Read-only: it never publishes.

#include <atomic>
#include <functional>
#include <string>

#include "core/result.h"
#include "publish/broker_options.h"
#include "web/station_model.h"

struct mosquitto;
struct mosquitto_message;

namespace fbg::web {

class BrokerSubscriber {
 public:
  using Report = std::function<void(const std::string& line)>;
  BrokerSubscriber(StationModel& model, std::string root, Report report);
  ~BrokerSubscriber();
  BrokerSubscriber(const BrokerSubscriber&) = delete;
  BrokerSubscriber& operator=(const BrokerSubscriber&) = delete;

  // Starts connecting (the first attempt may fail and is retried); fails
  // only when the settings can never work (a TLS file, the library).
  Status Start(const BrokerConnection& connection);
  // Disconnects and joins the network thread.
  void Stop();
  bool Connected() const { return connected_.load(std::memory_order_relaxed); }

 private:
  static void OnConnect(struct mosquitto* m, void* self, int rc);
  static void OnDisconnect(struct mosquitto* m, void* self, int rc);
  static void OnMessage(struct mosquitto* m, void* self, const struct mosquitto_message* msg);

  StationModel& model_;
  const std::string root_;
  Report report_;
  BrokerConnection connection_;
  struct mosquitto* mosq_ = nullptr;
  bool started_ = false;
  std::atomic<bool> connected_{false};
  std::string lastProblem_;  // network thread only
};

}  // namespace fbg::web
