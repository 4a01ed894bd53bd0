/*
 * Validates publishing settings before a run starts. One helper scans for control characters,
 * another checks UTF-8 through the mosquitto library within kMaxTopicBytes, and the wildcard check
 * tests a full topic built from the prefix. CheckPublishConfig checks the host, then a non-empty
 * prefix, then each field in the order of its table, and returns the first failure.
 */
#include "publish/publish_checks.h"

#include <mosquitto.h>

#include "publish/publish_config.h"

namespace fbg {
namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7f;

bool ValidUtf8(std::string_view text) {
  // The length is checked first, so the cast to int is at most 65535 and cannot overflow.
  return text.size() <= kMaxTopicBytes &&
         mosquitto_validate_utf8(text.data(), static_cast<int>(text.size())) == MOSQ_ERR_SUCCESS;
}

Status CheckField(const char* what, const std::string& value, bool utf8) {
  if (HasControlCharacter(value)) {
    return Fail(std::string(what) + " holds a control character (a line break or tab)");
  }
  // Fields marked utf8 false (station, file and folder names) are checked for control characters
  // only.
  if (utf8 && !ValidUtf8(value)) {
    return Fail(std::string(what) + " is not valid UTF-8 text, or too long");
  }
  return Done();
}

}  // namespace

bool HasControlCharacter(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < kFirstPrintable || b == kDelete) return true;
  }
  return false;
}

Status CheckTopicPrefix(std::string_view prefix) {
  // The longest suffix must still fit: a 65526-byte prefix passes (65526 + 9 = 65535), and a
  // 65527-byte one fails.
  if (prefix.size() > kMaxTopicBytes - kLongestTopicSuffix) {
    return Fail("the topic prefix is longer than an MQTT topic may be (" +
                std::to_string(prefix.size()) + " bytes)");
  }
  if (HasControlCharacter(prefix)) {
    return Fail("the topic prefix holds a control character (a line break or tab)");
  }
  if (!ValidUtf8(prefix)) return Fail("the topic prefix is not valid UTF-8 text");
  // The library checks whole topics, so the prefix is tested with "/readings" appended; a '+' or
  // '#' anywhere in the prefix fails.
  const std::string topic = std::string(prefix) + "/readings";
  if (mosquitto_pub_topic_check(topic.c_str()) != MOSQ_ERR_SUCCESS) {
    return Fail("the topic prefix holds '+' or '#': wildcards are for subscribing, not publishing");
  }
  return Done();
}

Status CheckPublishConfig(const PublishConfig& c) {
  if (HasControlCharacter(c.broker.host)) {
    return Fail("the broker's host name holds a control character");
  }
  // An empty prefix is skipped here; Publisher::Start checks the default prefix it puts in its
  // place.
  if (!c.topicPrefix.empty()) {
    if (Status prefix = CheckTopicPrefix(c.topicPrefix); !prefix) return prefix;
  }
  const struct {
    const char* what;
    const std::string& value;
    bool utf8;
  } fields[] = {
      {"the user name", c.user, true},
      {"the client id", c.clientId, true},
      {"the station name", c.station, false},
      {"the CA file name", c.caFile, false},
      {"the certificate file name", c.certFile, false},
      {"the key file name", c.keyFile, false},
      {"the spool folder name", c.spoolDir, false},
  };
  for (const auto& field : fields) {
    if (Status checked = CheckField(field.what, field.value, field.utf8); !checked) return checked;
  }
  return Done();
}

}  // namespace fbg
