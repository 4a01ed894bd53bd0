#pragma once
// The names of the files that are named after the time of a sample: the
// proposed name of a recording, and the follow-up files.
//
// Threads: pure functions.

#include <string>
#include <string_view>

#include "sample/sample_time.h"

namespace fbg {

// "kx" + YYYYMMDDhhmmss: the proposed name of a recording or an export and
// the stem of every follow-up file.
std::string TimeStampedStem(const RecordTime& t);

// The directory part of a path: everything up to and including its last
// '/', or "" (the current directory) when it has none.
std::string_view DirectoryOf(std::string_view path);

// Follow-up file of a buffered recording: the directory of savePath, the
// time-stamped stem, ".csv".
std::string FollowUpFileName(std::string_view savePath, const RecordTime& t);

}  // namespace fbg
