// Compression of recorded rows as the background worker does it: a file of
// rows of all 960 sensors (the every-frame format) compressed with zstd at
// level 3 and with gzip, in MB/s of rows taken in. Reference: 1,000 rows a
// second of 960 sensors are about 24 MB/s.
// Usage: bench_compress [MB of rows]

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "recording/file_compressor.h"
#include "recording/record_row.h"

namespace {

constexpr double kDefaultMegabytes = 200.0;
constexpr double kBytesPerMegabyte = 1e6;

}  // namespace

int main(int argc, char** argv) {
  using namespace fbg;
  const double megabytes = argc > 1 ? std::atof(argv[1]) : kDefaultMegabytes;
  const auto dir =
      std::filesystem::temp_directory_path() / ("bench_compress_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  // Slowly drifting wavelengths with noise, as a rig gives them.
  auto sample = std::make_unique<RecordSample>();
  *sample = RecordSample{};
  sample->time = RecordTime{2026, 12, 13, 3, 4, 5, 0};
  for (auto& p : sample->channelPresent) p = 1;
  std::mt19937 random(1);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::vector<char> row(kMaxRecordRowBytes);
  std::string rows;
  rows.reserve(static_cast<size_t>(megabytes * kBytesPerMegabyte) + kMaxRecordRowBytes);
  for (long n = 0; rows.size() < megabytes * kBytesPerMegabyte; ++n) {
    for (int k = 0; k < kSensorSlotCount; ++k) {
      sample->wavelength[k] = 1520000.0f + 50.0f * static_cast<float>(k % 30) * 33.0f +
                              20.0f * static_cast<float>(std::sin(n * 1e-3 + k)) + noise(random);
      sample->value[k] = (sample->wavelength[k] - 1520000.0f) * 0.01f;
    }
    sample->time.second = static_cast<int32_t>((n / 1000) % 60);
    rows.append(row.data(),
                FormatRecordRow(*sample, true, row.data(), RecordTimeFormat::Milliseconds));
  }

  for (CompressionKind kind : {CompressionKind::Zstd, CompressionKind::Gzip}) {
    const auto file = dir / "rows.csv";
    std::ofstream(file, std::ios::binary) << rows;
    const auto start = std::chrono::steady_clock::now();
    const CompressResult r = CompressFile(file.string(), kind);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!r.ok) {
      std::fprintf(stderr, "compression failed: %s\n", r.error.c_str());
      return 1;
    }
    const char* name = kind == CompressionKind::Zstd ? "zstd_level3" : "gzip_default";
    std::printf("%s_rows_in: %.1f MB\n", name, static_cast<double>(r.bytesIn) / kBytesPerMegabyte);
    std::printf("%s_speed: %.1f MB/s\n", name,
                static_cast<double>(r.bytesIn) / kBytesPerMegabyte / s);
    std::printf("%s_ratio: %.2f\n", name,
                static_cast<double>(r.bytesIn) / static_cast<double>(r.bytesOut));
    std::filesystem::remove(CompressedName(file.string(), kind));
  }
  std::filesystem::remove_all(dir);
  return 0;
}
