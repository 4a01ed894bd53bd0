#pragma once
// fbg-record's side of publishing: the publisher's configuration from the
// options (the password read from its file or the environment), and the
// lines of the final report.

#include <cstdio>
#include <string>

#include "apps/record/record_options.h"
#include "core/result.h"
#include "publish/publisher.h"

namespace fbg::record {

// Fails (naming the file and the system's reason) when the password file
// cannot be read. config arrives with what the caller set already (the
// sensor table) and comes back with the options added.
Result<PublishConfig> MakePublishConfig(const RecordOptions& options, PublishConfig config);

// "publishing: mqtt://h:1883 as PREFIX/readings, json, QoS 1, spool D".
std::string PublishingLine(const RecordOptions& options, const std::string& prefix);

// The publisher's counts at the end; true when messages were lost (dropped
// from a full spool, not written to it, unreadable from a damaged or deleted
// spool, not queued, or left undelivered without a spool folder) or the last
// connection was refused (by the broker, or its certificate by us).
bool ReportPublishing(const PublisherStatus& status, bool spoolOnDisk, bool quiet, std::FILE* out,
                      std::FILE* err);

}  // namespace fbg::record
