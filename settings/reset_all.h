#pragma once
// The reset behind start-up, the restore button and the idle reset: every
// table emptied (ClearAllTables: channel presence, the used part of every
// history row, every live field, TrendLast -1) and the nine configuration
// fields of all 960 sensors reloaded from config.ini, so the configuration in
// the tables is replaced completely (a sensor without keys gets zeros). The
// readings list's rows are the window's part.
//
// Threads: window thread. Takes no lock: the receive worker may write the
// live tables meanwhile, as it may during every reset.
// Cost: one read of the file and 8,640 lookups (a few ms for a full file).

#include <string>

#include "core/tables.h"

namespace fbg {

// Returns why config.ini could not be read (then every sensor gets zeros),
// "" when it was read or does not exist.
std::string ResetAll(Tables& tables, const std::string& configPath);

}  // namespace fbg
