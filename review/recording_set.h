#pragma once
// The files of one run. The recorder rotates "dir/run.csv" into siblings
// "dir/run-YYYYMMDD-hhmmss[-N].csv", each possibly compressed afterwards into
// ".csv.zst" or ".csv.gz", while it goes on writing "dir/run.csv". Opening
// any one of them opens them all as one run, in time order, the file still
// named "run.csv" last (it holds the newest rows). Any other file (a bank
// file "kx...csv", a single export) is a run by itself.
//
// Threads: pure functions over the folder's listing; any thread.

#include <string>
#include <vector>

#include "core/result.h"

namespace fbg::review {

// The files of the run path belongs to, oldest first; path itself is always
// among them. Fails when path cannot be read.
Result<std::vector<std::string>> FindRunFiles(const std::string& path);

}  // namespace fbg::review
