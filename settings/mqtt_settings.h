#pragma once
// The window's publishing settings in section "mqtt" of config.ini, as the
// dialog "网络发布..." edits them. Window thread only.
//
// No password is ever stored here: only the path of the file that holds it
// (its first line), read when publishing starts.

#include <string>
#include <string_view>

namespace fbg {

namespace config {
inline constexpr std::string_view kMqttSection = "mqtt";
inline constexpr std::string_view kMqttBroker = "BROKER";  // mqtt://HOST:PORT or mqtts://
inline constexpr std::string_view kMqttTopic = "TOPIC";    // prefix; empty: fbg/<host name>
inline constexpr std::string_view kMqttFormat = "FORMAT";  // "json" or "influx"
inline constexpr std::string_view kMqttQos = "QOS";        // 0, 1 or 2
inline constexpr std::string_view kMqttUser = "USER";
inline constexpr std::string_view kMqttPasswordFile = "PASSWORDFILE";
inline constexpr std::string_view kMqttCaFile = "CAFILE";
inline constexpr std::string_view kMqttSpoolDir = "SPOOLDIR";  // empty: in memory

inline constexpr std::string_view kDefaultMqttBroker = "mqtt://127.0.0.1:1883";
inline constexpr std::string_view kDefaultMqttFormat = "json";
inline constexpr int kDefaultMqttQosSetting = 1;
}  // namespace config

struct MqttSettings {
  std::string broker{config::kDefaultMqttBroker};
  std::string topicPrefix;
  std::string format{config::kDefaultMqttFormat};
  int qos = config::kDefaultMqttQosSetting;
  std::string user;
  std::string passwordFile;
  std::string caFile;
  std::string spoolDir;
};

// Missing keys give the defaults above; a QoS outside 0..2 gives the default.
MqttSettings LoadMqttSettings(const std::string& configPath);

// Writes every key of the section in one replace of the file. false when the
// file could not be written (or a value holds a line break): the file is then
// unchanged.
bool SaveMqttSettings(const std::string& configPath, const MqttSettings& settings);

}  // namespace fbg
