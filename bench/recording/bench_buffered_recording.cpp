// Buffered recording at 10 kHz with all 960 sensors present, through the real
// recording (sampler, CSV writer with its banks and follow-up files) for 32 s by default:
// samples taken, rows written, samples skipped. The files go to a temporary
// folder that is removed at the end. Usage: bench_buffered_recording [seconds]

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "core/message_sink.h"
#include "core/tables.h"
#include "recording/csv_recording.h"
#include "recording/csv_writer.h"
#include "recording/recording_summary.h"
#include "sample/sampler.h"

namespace {

// The sampling rate given to StartCsvRecording, and the basis of samples_expected: 32 s of
// recording at 10,000 samples/s expects 320,000 samples.
constexpr float kRate = 10000.0f;
constexpr double kDefaultSeconds = 32.0;

// Prints each non-empty status text to stderr and ignores the message kind, so the recording's own
// status reports show up beside the figures.
class PrintingSink final : public fbg::MessageSink {
 public:
  void Post(fbg::WindowMessage, std::string_view text) noexcept override {
    if (!text.empty())
      std::fprintf(stderr, "status: %.*s\n", static_cast<int>(text.size()), text.data());
  }
};

// User plus system time of the whole process, all threads included; main takes the difference
// across the run and divides it by wall time from start to done, so the flush after stop counts
// too.
double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : kDefaultSeconds;
  namespace fs = std::filesystem;
  std::random_device rd;
  // A random suffix keeps simultaneous runs in separate folders.
  const fs::path dir = fs::temp_directory_path() / ("fbg-bench-rec-" + std::to_string(rd()));
  fs::create_directories(dir);

  auto tables = std::make_unique<fbg::Tables>();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(-500.0f, 500.0f);
  // Every channel is marked present and every slot gets its own wavelength, 68 pm apart (slot 10
  // is at 1,510,680 pm), so each row carries all sensors; the fixed seed gives the same values on
  // every run.
  for (auto& p : tables->ChannelPresent) p = 1;
  for (int k = 0; k < fbg::kSensorSlotCount; ++k) {
    tables->sensors.LastWavelength[k] = 1510000.0f + 68.0f * static_cast<float>(k);
    tables->sensors.SensorValue[k] = value(rng);
  }
  // The sampler's gate is held at 1 and 0 for the whole run; nothing here changes either.
  std::atomic<int32_t> receiveRunning{1}, dataStale{0};
  PrintingSink sink;
  fbg::CsvWriter csv(sink);
  csv.WriteImmediately = 0;
  csv.SetSavePath((dir / "first.csv").string());
  fbg::Sampler sampler(*tables, fbg::SamplingGate{receiveRunning, dataStale}, sink, {&csv});

  // Both clocks start before StartCsvRecording, so start-up cost is part of the figures.
  const double cpuStart = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  if (!fbg::StartCsvRecording(csv, sampler, (dir / "first.csv").string(), kRate, false).Started()) {
    std::fprintf(stderr, "recording did not start\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  // stopped marks the stop request; the two waits that follow let the sampler and then the writer
  // finish, and their time is printed as flush_after_stop.
  fbg::StopCsvRecording(csv, sampler);
  const auto stopped = std::chrono::steady_clock::now();
  sampler.WaitUntilStopped(std::chrono::hours(1));
  csv.WaitUntilStopped(std::chrono::hours(1));
  const auto done = std::chrono::steady_clock::now();
  const double cpu = ProcessCpuSeconds() - cpuStart;

  // Sizes are read before the folder is removed and include every follow-up file the writer
  // opened.
  uintmax_t bytes = 0;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    bytes += entry.file_size();
    ++files;
  }
  fs::remove_all(dir);

  const fbg::CsvCounts file = csv.Counts();
  const fbg::RecordingSummary s = fbg::SummaryOf(sampler.Counts(), &file);
  const double recorded = std::chrono::duration<double>(stopped - start).count();
  std::printf("recording_seconds: %.1f s\n", recorded);
  std::printf("samples_taken: %llu samples\n", static_cast<unsigned long long>(s.samplesTaken));
  std::printf("samples_expected: %.0f samples\n", recorded * kRate);
  std::printf("rows_written: %llu rows\n", static_cast<unsigned long long>(s.rowsWritten));
  std::printf("samples_skipped: %llu samples\n", static_cast<unsigned long long>(s.samplesSkipped));
  std::printf("missed_deadlines: %llu periods\n",
              static_cast<unsigned long long>(s.missedDeadlines));
  std::printf("files_written: %d files\n", files);
  std::printf("bytes_written: %.1f MB\n", static_cast<double>(bytes) / 1e6);
  std::printf("flush_after_stop: %.2f s\n", std::chrono::duration<double>(done - stopped).count());
  std::printf("process_cpu: %.1f %%\n",
              cpu / std::chrono::duration<double>(done - start).count() * 100.0);
  // Only skipped samples fail the run; missed deadlines are reported but do not change the exit
  // status.
  return s.samplesSkipped == 0 ? 0 : 1;
}
