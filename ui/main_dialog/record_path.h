#pragma once
// The file a recording writes, from what the operator typed into "保存目录":
// a file path is taken as it is; a folder (one that exists, or any path
// ending in "/") gets a file of its own, named after the start's time.
//
// Threads: any; it looks at the file system to tell (or make) a folder.

#include <string>
#include <string_view>

#include "sample/sample_time.h"

namespace fbg::ui {

// "<folder>/fbg-YYYYMMDD-hhmmss.csv" for a folder, typed unchanged otherwise
// (an empty text stays empty, for the refusal that follows). A folder typed
// with its "/" that does not exist yet is made.
std::string RecordFileFor(std::string_view typed, const RecordTime& start);

}  // namespace fbg::ui
