#pragma once
// The time field of a recorded row, in every format the writer has: the
// station's whole seconds ("YYYY-MM-DD hh:mm:ss", local), milliseconds
// ("YYYY-MM-DD hh:mm:ss.mmm", local), ISO 8601 UTC with microseconds
// ("YYYY-MM-DDThh:mm:ss.uuuuuuZ") and nanoseconds since 1970 ("-?digits").
//
// Threads: a RowTimeReader belongs to one thread (it caches the last local
// minute it converted, so a scan does not pay a time-zone conversion per row).

#include <cstdint>
#include <optional>
#include <string_view>

namespace fbg::review {

enum class RowTimeKind : uint8_t { WholeSeconds, Milliseconds, Iso, EpochNs };

struct RowTime {
  int64_t epochNs = 0;  // CLOCK_REALTIME ns
  RowTimeKind kind = RowTimeKind::WholeSeconds;
};

inline constexpr int64_t kNsPerSecond = 1'000'000'000;

class RowTimeReader {
 public:
  // field: the text before the row's first comma. nullopt when it is none of
  // the formats (or not a date that exists).
  std::optional<RowTime> Read(std::string_view field);

 private:
  // "YYYY-MM-DD hh:mm" of the last local time read, and its instant.
  char cachedMinute_[16] = {};
  int64_t cachedMinuteNs_ = 0;
  bool cacheValid_ = false;
};

}  // namespace fbg::review
