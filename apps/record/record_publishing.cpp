/*
 * Builds the publisher's configuration from the recorder's options, the one-line summary of where
 * publishing goes, and the end-of-run report of the publisher's counts. MakePublishConfig fills in
 * a config the caller has already partly set, adding the broker details resolved from the shared
 * broker options. PublishingLine and ReportPublishing only read their inputs, and
 * ReportPublishing's return value feeds the session's choice of a failure exit code.
 */
#include "apps/record/record_publishing.h"

#include <cstdlib>
#include <utility>

namespace fbg::record {

Result<PublishConfig> MakePublishConfig(const RecordOptions& o, PublishConfig c) {
  Result<BrokerConnection> broker = ResolveBrokerOptions(o.mqtt);
  // If resolving the broker fails, that problem is returned as it is and the caller's config is
  // dropped, so nothing further is set.
  if (!broker) return broker.GetProblem();
  c.broker = broker->broker;
  c.topicPrefix = o.mqttTopic;
  c.format = o.mqttFormat;
  c.qos = o.mqttQos;
  c.user = std::move(broker->user);
  c.password = std::move(broker->password);
  c.caFile = std::move(broker->caFile);
  c.certFile = std::move(broker->certFile);
  c.keyFile = std::move(broker->keyFile);
  c.spoolDir = o.spoolDir;
  // An unset spoolMax leaves whatever spoolMaxBytes the caller's config already held.
  if (o.spoolMax) c.spoolMaxBytes = static_cast<uint64_t>(*o.spoolMax);
  return c;
}

// The caller passes the publisher's resolved prefix because mqttTopic may be empty.
std::string PublishingLine(const RecordOptions& o, const std::string& prefix) {
  std::string line = "publishing: " + o.mqtt.url + " as " + prefix + "/readings, " +
                     std::string(PayloadFormatName(o.mqttFormat)) + ", QoS " +
                     std::to_string(o.mqttQos);
  if (!o.mqtt.user.empty()) line += ", user " + o.mqtt.user;
  line +=
      o.spoolDir.empty() ? ", no spool folder (messages wait in memory)" : ", spool " + o.spoolDir;
  return line;
}

bool ReportPublishing(const PublisherStatus& s, bool spoolOnDisk, bool quiet, std::FILE* out,
                      std::FILE* err) {
  const auto count = [out](const char* name, uint64_t n) {
    std::fprintf(out, "%s: %llu\n", name, static_cast<unsigned long long>(n));
  };
  // Quiet silences only the counts on out; the refusal and loss lines below still go to err.
  if (!quiet) {
    count("mqtt messages published", s.offered);
    count("mqtt messages delivered", s.delivered);
    if (s.resumed > 0) count("mqtt messages resumed from the spool", s.resumed);
    if (s.spooled > 0) {
      count(spoolOnDisk ? "mqtt messages kept in the spool" : "mqtt messages not delivered",
            s.spooled);
    }
    if (s.dropped > 0) count("mqtt messages dropped (spool full)", s.dropped);
    if (s.lost > 0) count("mqtt messages lost (spool write failed)", s.lost);
    if (s.damaged > 0) count("mqtt messages lost (spool damaged or deleted)", s.damaged);
    if (s.overflowed > 0) count("mqtt samples not queued (publisher behind)", s.overflowed);
    if (s.alarmsOverflowed > 0) {
      count("mqtt alarm messages not queued (publisher behind)", s.alarmsOverflowed);
    }
  }
  // Messages still in an on-disk spool are kept for later and are not counted as loss. Without a
  // spool they are lost: for example, spooled 5 with no spool folder gives undelivered 5, so lost
  // is true.
  const uint64_t undelivered = spoolOnDisk ? 0 : s.spooled;
  const bool lost = s.dropped > 0 || s.lost > 0 || s.damaged > 0 || s.overflowed > 0 ||
                    s.alarmsOverflowed > 0 || undelivered > 0;
  if (s.refused) {
    const char* kept = spoolOnDisk ? ", the messages are kept in the spool" : "";
    if (s.tlsRefused) {
      std::fprintf(err, "fbg-record: no secure connection to the broker: %s%s\n", s.reason.c_str(),
                   kept);
    } else {
      // An empty reason is reported as the user name or password not being accepted.
      std::fprintf(err, "fbg-record: the broker refused the connection (%s)%s\n",
                   s.reason.empty() ? "user name or password not accepted" : s.reason.c_str(),
                   kept);
    }
  }
  if (lost) {
    std::fprintf(
        err,
        "fbg-record: messages not published: %llu dropped (spool full), %llu lost "
        "(spool write failed), %llu not queued, %llu undelivered without a spool, %llu "
        "lost (spool damaged or deleted), %llu alarm messages not queued\n",
        static_cast<unsigned long long>(s.dropped), static_cast<unsigned long long>(s.lost),
        static_cast<unsigned long long>(s.overflowed), static_cast<unsigned long long>(undelivered),
        static_cast<unsigned long long>(s.damaged),
        static_cast<unsigned long long>(s.alarmsOverflowed));
  }
  // A refused connection returns true even when every loss count is 0.
  return lost || s.refused;
}

}  // namespace fbg::record
