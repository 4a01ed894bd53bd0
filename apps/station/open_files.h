#pragma once
// fbg-station --open FILE...: the files given are one run (the file and its
// rotated siblings, as review/recording_set.h finds them); any one of them
// opens the whole run.
//
// Threads: pure over the folders' listings; main only.

#include <string>
#include <vector>

#include "core/result.h"

namespace fbg::station {

// The file to open the run of files with (the first given, as an absolute
// name). Fails, naming the file, when one cannot be read or belongs to
// another run.
Result<std::string> RunToOpen(const std::vector<std::string>& files);

}  // namespace fbg::station
