#pragma once
// Checks of the publishing settings made before anything is started, so that
// a setting the broker can never accept is refused at once with its reason
// instead of being retried for ever. Pure functions; any thread.

#include <string>
#include <string_view>

#include "core/result.h"

namespace fbg {

struct PublishConfig;

// The longest level the publisher puts under the prefix ("/readings").
inline constexpr std::size_t kLongestTopicSuffix = 9;
// MQTT's limit on a topic's length in bytes.
inline constexpr std::size_t kMaxTopicBytes = 65535;

// true when text holds a control character (below 0x20, or 0x7f): such a
// value would split a log or status line.
bool HasControlCharacter(std::string_view text);

// A prefix the publisher can publish under: valid UTF-8 without control
// characters, no '+' or '#', not longer than MQTT allows with the longest
// level added. The reason of a failure never repeats the prefix.
Status CheckTopicPrefix(std::string_view prefix);

// The prefix, the user name, the client id, the station and the file and
// folder names of config: fails naming the first that cannot be used.
Status CheckPublishConfig(const PublishConfig& config);

}  // namespace fbg
