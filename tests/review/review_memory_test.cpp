// A recording larger than the memory it may take (about 2 % of its plain
// size plus a fixed 200 MB) opens, and a close view of it reads rows back,
// with the peak memory of the process that does it under that bound. The
// reading runs in a child process, so that the peak is its own.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "review/recording_reader.h"
#include "review/row_window.h"
#include "tests/review/review_files.h"
#include "tests/support/temp_dir.h"

namespace fbg::test {
namespace {

constexpr double kShareBound = 0.02;
constexpr double kFixedBoundBytes = 200.0 * 1024 * 1024;
constexpr uint64_t kFileBytes = uint64_t{260} << 20;
constexpr int64_t kStartNs = 1'797'130'245'000'000'000;

// Rows of all 32 channels, 1 ms apart, until the file holds kFileBytes.
int64_t WriteLargeRecording(const std::string& path) {
  std::vector<int> channels;
  for (int c = 0; c < kChannelCount; ++c) channels.push_back(c);
  std::ofstream out(path, std::ios::binary);
  uint64_t written = 0;
  int64_t rows = 0;
  std::string text(kMaxRecordRowBytes, '\0');
  auto sample = MakeSample(kStartNs, channels, 0);
  while (written < kFileBytes) {
    sample->time.epochNs = kStartNs + rows * 1'000'000;
    sample->wavelength[rows % kSensorSlotCount] += 0.125f;  // rows differ
    const size_t n = FormatRecordRow(*sample, true, text.data(), RecordTimeFormat::EpochNs);
    out.write(text.data(), static_cast<std::streamsize>(n));
    written += n;
    ++rows;
  }
  return rows;
}

// In the child: open, read to the end, read a close view back. Exit status 0
// when all went as it should.
int OpenAndBrowse(const std::string& path, int64_t rows) {
  auto reader = review::RecordingReader::Open(path);
  if (!reader) return 10;
  while (!(*reader)->Finished()) usleep(5000);
  if (!(*reader)->Outcome() || (*reader)->Rows() != rows) return 11;
  review::RowWindow window(**reader);
  if (!window.Load(rows / 2, rows / 2 + 2000) || window.To() - window.From() != 2000) return 12;
  if (!window.Load(rows / 2 + 500, rows / 2 + 2500)) return 13;
  return 0;
}

TEST(ReviewMemoryTest, ALargeRecordingOpensWithinItsMemoryBound) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory is no measure of the reader's";
#endif
  TempDir dir;
  const std::string path = (dir / "large.csv").string();
  const int64_t rows = WriteLargeRecording(path);
  const double size = static_cast<double>(std::filesystem::file_size(path));
  const double bound = kShareBound * size + kFixedBoundBytes;
  ASSERT_GT(size, bound) << "the file must be larger than what it may take";

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(OpenAndBrowse(path, rows));
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const double peak = static_cast<double>(usage.ru_maxrss) * 1024.0;  // kB on Linux
  EXPECT_LT(peak, bound) << "peak " << peak / 1048576 << " MB of a " << size / 1048576
                         << " MB file";
  std::printf("peak %.1f MB for a %.1f MB file (bound %.1f MB)\n", peak / 1048576, size / 1048576,
              bound / 1048576);
}

}  // namespace
}  // namespace fbg::test
