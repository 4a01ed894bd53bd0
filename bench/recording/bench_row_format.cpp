// Row formatting speed: rows of 960 sensors formatted by the recorder's writer
// and, in the same run, by snprintf as the baseline; the outputs must be
// byte-identical.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "recording/record_row.h"

namespace {

using Clock = std::chrono::steady_clock;
// Rows are picked as count modulo this number, so each formatter cycles through the same 64
// samples.
constexpr int kSampleRows = 64;          // distinct rows cycled through
constexpr double kMeasureSeconds = 2.0;  // per formatter

size_t SnprintfRow(const fbg::RecordSample& s, bool fixedColumns, char* out, size_t room) {
  size_t n = static_cast<size_t>(std::snprintf(out, room, "%04d-%02u-%02u %02u:%02u:%02u,",
                                               s.time.year, s.time.month, s.time.day, s.time.hour,
                                               s.time.minute, s.time.second));
  for (int c = 0; c < fbg::kChannelCount; ++c) {
    if (!s.channelPresent[c]) continue;
    n += static_cast<size_t>(std::snprintf(out + n, room - n, "%ld,", static_cast<long>(c + 1)));
    for (int k = 0; k < fbg::kSensorsPerChannel; ++k) {
      const int i = fbg::SensorIndex(c, k);
      if (s.wavelength[i] != 0.0f) {
        n += static_cast<size_t>(std::snprintf(out + n, room - n, "%.4f,%f,",
                                               static_cast<double>(s.wavelength[i]),
                                               static_cast<double>(s.value[i])));
      } else if (fixedColumns) {
        n += static_cast<size_t>(std::snprintf(out + n, room - n, "0,0,"));
      }
    }
  }
  n += static_cast<size_t>(std::snprintf(out + n, room - n, "\r\n"));
  return n;
}

// Formats 16 rows between clock reads so the clock's cost is spread thin, stops once 2 s have
// passed, and divides the count by the time actually measured. The returned lengths are summed
// into checksum, which main prints, keeping every call's result in use.
template <typename Format>
double RowsPerSecond(const std::vector<std::unique_ptr<fbg::RecordSample>>& rows, Format format,
                     size_t& checksum) {
  uint64_t count = 0;
  const auto start = Clock::now();
  auto now = start;
  do {
    for (int i = 0; i < 16; ++i) {
      checksum += format(*rows[count % rows.size()]);
      ++count;
    }
    now = Clock::now();
  } while (std::chrono::duration<double>(now - start).count() < kMeasureSeconds);
  return static_cast<double>(count) / std::chrono::duration<double>(now - start).count();
}

}  // namespace

int main() {
  // A fixed seed makes every run format the same rows.
  std::mt19937 rng(1550);
  std::uniform_real_distribution<float> wavelength(1510000.0f, 1575535.0f);
  std::uniform_real_distribution<float> value(-500.0f, 500.0f);
  std::vector<std::unique_ptr<fbg::RecordSample>> rows;
  for (int r = 0; r < kSampleRows; ++r) {
    auto s = std::make_unique<fbg::RecordSample>();
    s->time = fbg::RecordTime{2026, 12, 13, 1, 2, r % 60, 0};
    for (auto& p : s->channelPresent) p = 1;
    for (int k = 0; k < fbg::kSensorSlotCount; ++k) {
      // Device wavelengths are whole pm; the values carry every fraction.
      s->wavelength[k] =
          (k % 7 == 0) ? wavelength(rng) : static_cast<float>(static_cast<int>(wavelength(rng)));
      s->value[k] = value(rng);
    }
    rows.push_back(std::move(s));
  }

  // The reference buffer is twice the largest row, leaving snprintf room to spare.
  std::vector<char> ours(fbg::kMaxRecordRowBytes), reference(fbg::kMaxRecordRowBytes * 2);
  size_t mismatches = 0, bytes = 0;
  // Outputs are compared before any timing; a row mismatches if its length or any byte differs.
  for (const auto& s : rows) {
    const size_t a = fbg::FormatRecordRow(*s, true, ours.data());
    const size_t b = SnprintfRow(*s, true, reference.data(), reference.size());
    bytes += a;
    if (a != b || std::memcmp(ours.data(), reference.data(), a) != 0) ++mismatches;
  }

  size_t sink = 0;
  const double fast = RowsPerSecond(
      rows, [&](const fbg::RecordSample& s) { return fbg::FormatRecordRow(s, true, ours.data()); },
      sink);
  const double slow = RowsPerSecond(
      rows,
      [&](const fbg::RecordSample& s) {
        return SnprintfRow(s, true, reference.data(), reference.size());
      },
      sink);

  // Integer division, so the mean is rounded down to whole bytes.
  std::printf("row_bytes_mean: %zu bytes\n", bytes / rows.size());
  std::printf("rows_mismatching_snprintf: %zu rows\n", mismatches);
  std::printf("writer_rows_per_second: %.0f rows/s\n", fast);
  std::printf("snprintf_rows_per_second: %.0f rows/s\n", slow);
  std::printf("speedup_over_snprintf: %.2f x\n", fast / slow);
  std::printf("checksum: %zu bytes\n", sink);
  // Speeds are printed either way, but any mismatching row makes the exit status 1.
  return mismatches == 0 ? 0 : 1;
}
