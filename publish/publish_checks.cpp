#include "publish/publish_checks.h"

#include <mosquitto.h>

#include "publish/publish_config.h"

namespace fbg {
namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7f;

bool ValidUtf8(std::string_view text) {
  return text.size() <= kMaxTopicBytes &&
         mosquitto_validate_utf8(text.data(), static_cast<int>(text.size())) == MOSQ_ERR_SUCCESS;
}

bool CheckField(const char* what, const std::string& value, bool utf8, std::string* error) {
  if (HasControlCharacter(value)) {
    *error = std::string(what) + " holds a control character (a line break or tab)";
    return false;
  }
  if (utf8 && !ValidUtf8(value)) {
    *error = std::string(what) + " is not valid UTF-8 text, or too long";
    return false;
  }
  return true;
}

}  // namespace

bool HasControlCharacter(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < kFirstPrintable || b == kDelete) return true;
  }
  return false;
}

bool CheckTopicPrefix(std::string_view prefix, std::string* error) {
  if (prefix.size() > kMaxTopicBytes - kLongestTopicSuffix) {
    *error = "the topic prefix is longer than an MQTT topic may be (" +
             std::to_string(prefix.size()) + " bytes)";
    return false;
  }
  if (HasControlCharacter(prefix)) {
    *error = "the topic prefix holds a control character (a line break or tab)";
    return false;
  }
  if (!ValidUtf8(prefix)) {
    *error = "the topic prefix is not valid UTF-8 text";
    return false;
  }
  const std::string topic = std::string(prefix) + "/readings";
  if (mosquitto_pub_topic_check(topic.c_str()) != MOSQ_ERR_SUCCESS) {
    *error = "the topic prefix holds '+' or '#': wildcards are for subscribing, not publishing";
    return false;
  }
  return true;
}

bool CheckPublishConfig(const PublishConfig& c, std::string* error) {
  if (HasControlCharacter(c.broker.host)) {
    *error = "the broker's host name holds a control character";
    return false;
  }
  if (!c.topicPrefix.empty() && !CheckTopicPrefix(c.topicPrefix, error)) return false;
  return CheckField("the user name", c.user, true, error) &&
         CheckField("the client id", c.clientId, true, error) &&
         CheckField("the station name", c.station, false, error) &&
         CheckField("the CA file name", c.caFile, false, error) &&
         CheckField("the certificate file name", c.certFile, false, error) &&
         CheckField("the key file name", c.keyFile, false, error) &&
         CheckField("the spool folder name", c.spoolDir, false, error);
}

}  // namespace fbg
