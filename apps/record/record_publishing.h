#pragma once
// fbg-record's side of publishing: the publisher's configuration from the
// options (the password read from its file or the environment), and the
// lines of the final report.

#include <cstdio>
#include <string>

#include "apps/record/record_options.h"
#include "publish/publisher.h"

namespace fbg::record {

// false with *error (naming the file and the system's reason) when the
// password file cannot be read.
bool MakePublishConfig(const RecordOptions& options, PublishConfig* config, std::string* error);

// "publishing: mqtt://h:1883 as PREFIX/readings, json, QoS 1, spool D".
std::string PublishingLine(const RecordOptions& options, const std::string& prefix);

// The publisher's counts at the end; true when messages were lost (dropped
// from a full spool, not written to it, unreadable from a damaged or deleted
// spool, not queued, or left undelivered without a spool folder) or the last
// connection was refused (by the broker, or its certificate by us).
bool ReportPublishing(const PublisherStatus& status, bool spoolOnDisk, bool quiet, std::FILE* out,
                      std::FILE* err);

}  // namespace fbg::record
