/*
 * Reads and writes the publishing settings in section "mqtt" through a ConfigBatch. Loading gives
 * each key its default, and a QoS outside 0 to 2 becomes the default. Saving attempts every write
 * even after one fails, and Commit runs only when all of them succeeded.
 */
#include "settings/mqtt_settings.h"

#include "settings/config_batch.h"

namespace fbg {

using namespace config;

MqttSettings LoadMqttSettings(const std::string& configPath) {
  const ConfigBatch b(configPath);
  MqttSettings s;
  s.broker = b.ReadString(kMqttSection, kMqttBroker, kDefaultMqttBroker);
  s.topicPrefix = b.ReadString(kMqttSection, kMqttTopic, "");
  s.format = b.ReadString(kMqttSection, kMqttFormat, kDefaultMqttFormat);
  s.qos = b.ReadInt(kMqttSection, kMqttQos, kDefaultMqttQosSetting);
  // QOS=5 or QOS=-1 gives 1.
  if (s.qos < 0 || s.qos > 2) s.qos = kDefaultMqttQosSetting;
  s.user = b.ReadString(kMqttSection, kMqttUser, "");
  s.passwordFile = b.ReadString(kMqttSection, kMqttPasswordFile, "");
  s.caFile = b.ReadString(kMqttSection, kMqttCaFile, "");
  s.spoolDir = b.ReadString(kMqttSection, kMqttSpoolDir, "");
  return s;
}

bool SaveMqttSettings(const std::string& configPath, const MqttSettings& s) {
  ConfigBatch b(configPath);
  bool ok = b.WriteString(kMqttSection, kMqttBroker, s.broker);
  // The write comes before && ok, so a failed write does not skip the ones after it.
  ok = b.WriteString(kMqttSection, kMqttTopic, s.topicPrefix) && ok;
  ok = b.WriteString(kMqttSection, kMqttFormat, s.format) && ok;
  ok = b.WriteInt(kMqttSection, kMqttQos, s.qos) && ok;
  ok = b.WriteString(kMqttSection, kMqttUser, s.user) && ok;
  ok = b.WriteString(kMqttSection, kMqttPasswordFile, s.passwordFile) && ok;
  ok = b.WriteString(kMqttSection, kMqttCaFile, s.caFile) && ok;
  ok = b.WriteString(kMqttSection, kMqttSpoolDir, s.spoolDir) && ok;
  // A refused value must not leave the others half saved.
  return ok && b.Commit();
}

}  // namespace fbg
