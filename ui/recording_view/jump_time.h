#pragma once
// The time typed into "跳到时间": a clock time "hh:mm[:ss[.fff]]", or a date
// and time "YYYY-MM-DD hh:mm[:ss[.fff]]" (a "T" may stand for the space),
// both local, as the banner shows the run's span.
//
// Threads: pure functions; any thread.

#include <cstdint>
#include <string_view>

#include "core/result.h"

namespace fbg::ui {

// The moment text names, in ns since 1970. A clock time without a date is
// taken on the first day of the run [firstNs, lastNs] on which it falls
// inside the run, else on the run's first day (so that the caller can say it
// lies outside). Fails when text is no such time.
Result<int64_t> ParseJumpTime(std::string_view text, int64_t firstNs, int64_t lastNs);

}  // namespace fbg::ui
