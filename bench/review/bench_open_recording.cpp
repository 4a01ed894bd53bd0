// Opening a recording of 960 sensors with fixed columns: reading and
// summarising speed on the reader's one thread, the time to the first
// overview and to the whole summary, peak memory, and the cost of a zoom or
// pan step of 960 curves at every depth down to rows read back from the
// file; then the same for the file compressed with zstd. Baselines in the
// same run: `cat FILE > /dev/null` and `zstdcat FILE > /dev/null` over the
// same bytes.
//
// The file is generated in a temporary folder and removed afterwards.
// Usage: bench_open_recording [--size MB] [--zstd-size MB]

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "recording/file_compressor.h"
#include "recording/record_row.h"
#include "review/recording_reader.h"
#include "review/row_window.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using fbg::review::RecordingReader;

constexpr double kDefaultMegabytes = 1024.0;
constexpr double kDefaultZstdMegabytes = 256.0;
constexpr double kBytesPerMegabyte = 1048576.0;
constexpr int kColumns = 1000;     // pixel columns of the plot
constexpr int kCurves = 960;       // every sensor's wavelength
constexpr int kStepsPerDepth = 8;  // pan and zoom steps timed at each depth
constexpr int64_t kRowsPerSecond = 1000;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Rows of all 960 sensors at 1 kHz, drifting with noise, until path holds
// megabytes; returns the bytes written.
uint64_t WriteRecording(const fs::path& path, double megabytes) {
  using namespace fbg;
  auto sample = std::make_unique<RecordSample>();
  *sample = RecordSample{};
  for (auto& p : sample->channelPresent) p = 1;
  std::mt19937 random(1);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::vector<char> row(kMaxRecordRowBytes);
  std::ofstream out(path, std::ios::binary);
  const int64_t startNs = 1'797'130'245'000'000'000;
  uint64_t written = 0;
  for (int64_t n = 0; written < megabytes * kBytesPerMegabyte; ++n) {
    for (int k = 0; k < kSensorSlotCount; ++k) {
      sample->wavelength[k] =
          1520000.0f + 50.0f * static_cast<float>(k % 30) * 33.0f +
          20.0f * static_cast<float>(std::sin(static_cast<double>(n) * 1e-3 + k)) + noise(random);
      sample->value[k] = (sample->wavelength[k] - 1520000.0f) * 0.01f;
    }
    sample->time.epochNs = startNs + n * (1'000'000'000 / kRowsPerSecond);
    const size_t bytes = FormatRecordRow(*sample, true, row.data(), RecordTimeFormat::EpochNs);
    out.write(row.data(), static_cast<std::streamsize>(bytes));
    written += bytes;
  }
  return written;
}

double BaselineMbPerS(const std::string& command, const fs::path& file, double megabytes) {
  const std::string line = command + " '" + file.string() + "' > /dev/null";
  const auto start = Clock::now();
  if (std::system(line.c_str()) != 0) return 0;
  return megabytes / (MsSince(start) / 1000.0);
}

// CPU seconds of the whole process: the reader's thread does the work while
// the main thread sleeps, so this is the reading's cost on one core, apart
// from whatever else the machine runs.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Opened {
  std::unique_ptr<RecordingReader> reader;
  double firstPictureMs = 0;
  double fullMs = 0;
  double cpuSeconds = 0;
};

// Opens path and waits for the first overview (the first level-0 block and
// a picture of 960 curves drawn from it) and then for the whole summary.
Opened OpenAndRead(const fs::path& path) {
  Opened o;
  std::vector<float> mins(kColumns), maxs(kColumns);
  const double cpuStart = ProcessCpuSeconds();
  const auto start = Clock::now();
  auto reader = RecordingReader::Open(path.string());
  if (!reader) {
    std::fprintf(stderr, "%s\n", reader.Reason().c_str());
    std::exit(1);
  }
  o.reader = std::move(*reader);
  while (o.reader->Summary().Blocks(0) == 0 && !o.reader->Finished()) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const int64_t rows = o.reader->Rows();
  for (int c = 0; c < kCurves; ++c) {
    o.reader->Summary().ReadColumns(c * 2, 0, rows, kColumns, mins.data(), maxs.data());
  }
  o.firstPictureMs = MsSince(start);
  while (!o.reader->Finished()) std::this_thread::sleep_for(std::chrono::microseconds(500));
  o.fullMs = MsSince(start);
  o.cpuSeconds = ProcessCpuSeconds() - cpuStart;
  if (!o.reader->Outcome()) {
    std::fprintf(stderr, "%s\n", o.reader->Outcome().Reason().c_str());
    std::exit(1);
  }
  return o;
}

// One picture of 960 curves over rows [from, to): per-column min/max from
// the summary, or, when the view shows at most two rows a column, the rows
// themselves read back through the window.
void DrawView(const RecordingReader& reader, fbg::review::RowWindow& window, int64_t from,
              int64_t to, std::vector<float>& a, std::vector<float>& b) {
  if (to - from <= 2 * kColumns) {
    if (!window.Load(from, to)) std::exit(1);
    a.resize(static_cast<size_t>(to - from));
    for (int c = 0; c < kCurves; ++c) window.Read(c * 2, from, window.To(), a.data());
    return;
  }
  fbg::review::MinMaxSummary::ColumnPlan plan;
  reader.Summary().PlanColumns(from, to, kColumns, plan);
  for (int c = 0; c < kCurves; ++c) reader.Summary().ReadColumns(plan, c * 2, a.data(), b.data());
}

// Zoom and pan steps at every depth, from the whole file to a few hundred
// rows; the slowest step at each depth, and the slowest of all.
double ZoomSteps(const RecordingReader& reader, double& deepFirstMs, double& slowestCpu) {
  fbg::review::RowWindow window(reader);
  std::vector<float> a(kColumns), b(kColumns);
  const int64_t rows = reader.Rows();
  double slowest = 0;
  int64_t span = rows;
  const int64_t centre = rows / 2;
  bool deepEntered = false;
  while (true) {
    double depthSlowest = 0, depthSlowestCpu = 0;
    int64_t from = std::clamp<int64_t>(centre - span / 2, 0, rows - span);
    const bool deep = span <= 2 * kColumns;
    if (deep && !deepEntered) {
      // Entering the deepest view reads its rows once; pan steps after it
      // read only the rows that come into view.
      const auto start = Clock::now();
      DrawView(reader, window, from, from + span, a, b);
      deepFirstMs = MsSince(start);
      deepEntered = true;
    }
    for (int step = 0; step < kStepsPerDepth; ++step) {
      from = std::clamp<int64_t>(from + span / 10, 0, rows - span);  // a pan step
      const auto start = Clock::now();
      const double cpuStart = ThreadCpuMs();
      DrawView(reader, window, from, from + span, a, b);
      depthSlowestCpu = std::max(depthSlowestCpu, ThreadCpuMs() - cpuStart);
      depthSlowest = std::max(depthSlowest, MsSince(start));
    }
    std::printf("open_recording_zoom_step_ms_at_%lld_rows: %.2f ms\n", static_cast<long long>(span),
                depthSlowest);
    std::printf("open_recording_zoom_step_cpu_ms_at_%lld_rows: %.2f ms\n",
                static_cast<long long>(span), depthSlowestCpu);
    slowest = std::max(slowest, depthSlowest);
    slowestCpu = std::max(slowestCpu, depthSlowestCpu);
    if (deep) break;
    span = std::max<int64_t>(span / 8, 2 * kColumns / 4);  // a zoom step in
  }
  return slowest;
}

}  // namespace

int main(int argc, char** argv) {
  double megabytes = kDefaultMegabytes;
  double zstdMegabytes = kDefaultZstdMegabytes;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--size") == 0) megabytes = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--zstd-size") == 0) zstdMegabytes = std::atof(argv[i + 1]);
  }
  const fs::path dir =
      fs::temp_directory_path() / ("bench_open_recording_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path plain = dir / "run.csv";
  const double plainMb = static_cast<double>(WriteRecording(plain, megabytes)) / kBytesPerMegabyte;
  std::printf("open_recording_file_mb: %.1f MB\n", plainMb);
  std::printf("open_recording_sensors: 960 sensors\n");

  // The baseline first, so that both read a file the page cache holds alike.
  std::printf("cat_baseline_mb_per_s: %.0f MB/s\n", BaselineMbPerS("cat", plain, plainMb));
  {
    const Opened o = OpenAndRead(plain);
    std::printf("open_recording_mb_per_s: %.0f MB/s\n", plainMb / (o.fullMs / 1000.0));
    std::printf("open_recording_cpu_mb_per_s: %.0f MB/s\n", plainMb / o.cpuSeconds);
    std::printf("open_recording_first_picture_ms: %.1f ms\n", o.firstPictureMs);
    std::printf("open_recording_full_ms: %.0f ms\n", o.fullMs);
    std::printf("open_recording_rows: %lld rows\n", static_cast<long long>(o.reader->Rows()));
    std::printf("open_recording_held_mb: %.1f MB\n",
                static_cast<double>(o.reader->BytesHeld()) / kBytesPerMegabyte);
    double deepFirstMs = 0, stepCpu = 0;
    const double step = ZoomSteps(*o.reader, deepFirstMs, stepCpu);
    std::printf("open_recording_zoom_step_ms: %.2f ms\n", step);
    std::printf("open_recording_zoom_step_cpu_ms: %.2f ms\n", stepCpu);
    std::printf("open_recording_deep_view_first_ms: %.1f ms\n", deepFirstMs);
    std::printf("open_recording_peak_rss_mb: %.0f MB\n", PeakRssMb());
    std::printf("open_recording_memory_bound_mb: %.0f MB\n", 0.02 * plainMb + 200.0);
  }

  // zstd: a file of zstdMegabytes of the same rows, compressed as the recorder does.
  fs::remove(plain);
  const fs::path part = dir / "part.csv";
  const double partMb =
      static_cast<double>(WriteRecording(part, zstdMegabytes)) / kBytesPerMegabyte;
  const fbg::CompressResult compressed =
      fbg::CompressFile(part.string(), fbg::CompressionKind::Zstd);
  if (!compressed.ok) {
    std::fprintf(stderr, "%s\n", compressed.error.c_str());
    return 1;
  }
  const fs::path zst = fbg::CompressedName(part.string(), fbg::CompressionKind::Zstd);
  std::printf("open_recording_zstd_plain_mb: %.1f MB\n", partMb);
  std::printf("zstdcat_baseline_mb_per_s: %.0f MB/s\n", BaselineMbPerS("zstdcat -q", zst, partMb));
  {
    const Opened o = OpenAndRead(zst);
    std::printf("open_recording_zstd_mb_per_s: %.0f MB/s\n", partMb / (o.fullMs / 1000.0));
    std::printf("open_recording_zstd_cpu_mb_per_s: %.0f MB/s\n", partMb / o.cpuSeconds);
  }
  fs::remove_all(dir);
  return 0;
}
