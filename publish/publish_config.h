#pragma once
// What a publisher is started with: the broker, the topic, the payload and
// the spool. Apart from the publisher so that the start-up checks can read it
// without depending on the publisher itself.

#include <cstdint>
#include <string>

#include "core/tables.h"
#include "publish/broker_url.h"
#include "publish/payload_format.h"
#include "publish/spool.h"

namespace fbg {

inline constexpr int kDefaultMqttQos = 1;
inline constexpr int kDefaultKeepAliveSeconds = 30;

struct PublishConfig {
  BrokerUrl broker;
  std::string topicPrefix;  // empty: DefaultTopicPrefix()
  PayloadFormat format = PayloadFormat::Json;
  int qos = kDefaultMqttQos;
  std::string user;
  std::string password;  // never logged
  std::string caFile;    // mqtts: the CA to check the broker with (empty: the system's)
  std::string certFile;  // optional client certificate and key
  std::string keyFile;
  std::string clientId;  // empty: "fbg-" + host name + "-" + pid
  int keepAliveSeconds = kDefaultKeepAliveSeconds;
  std::string spoolDir;  // empty: in memory
  uint64_t spoolMaxBytes = kDefaultSpoolMaxBytes;
  std::string station;  // influx tag; empty: the host name
  // Sensor parameters for PREFIX/sensors (read, never written; must outlive
  // the publisher's run). nullptr: the description holds no parameters.
  const SensorTable* sensorTable = nullptr;
};

}  // namespace fbg
