// Compression of closed recordings: what comes out decompresses to exactly
// what went in, the original goes only once the compressed file is whole, and
// a failure leaves the original in place.

#include "recording/file_compressor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>
#include <zstd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "apps/record/rotation.h"
#include "tests/recording/child_process.h"
#include "tests/recording/record_run_support.h"
#include "tests/support/free_udp_port.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udp_queue.h"

namespace fbg::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string Unzstd(const std::string& data) {
  std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  std::string out;
  char buffer[65536];
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  while (in.pos < in.size) {
    ZSTD_outBuffer o{buffer, sizeof buffer, 0};
    const size_t rc = ZSTD_decompressStream(ctx.get(), &o, &in);
    if (ZSTD_isError(rc)) {
      ADD_FAILURE() << ZSTD_getErrorName(rc);
      break;
    }
    out.append(buffer, o.pos);
  }
  return out;
}

std::string Gunzip(const fs::path& p) {
  gzFile f = gzopen(p.c_str(), "rb");
  std::string out;
  char buffer[65536];
  for (int n; (n = gzread(f, buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<size_t>(n));
  gzclose(f);
  return out;
}

TEST(FileCompressorTest, RoundTripBothKindsAndTheOriginalGoes) {
  TempDir dir;
  std::string rows;
  for (int i = 0; i < 20000; ++i) {
    rows += "2026-12-13 03:04:05,1," + std::to_string(1550000 + i % 977) + ".0000,0.000000,\r\n";
  }
  for (CompressionKind kind : {CompressionKind::Zstd, CompressionKind::Gzip}) {
    const fs::path file = dir / (kind == CompressionKind::Zstd ? "a.csv" : "b.csv");
    std::ofstream(file, std::ios::binary) << rows;
    const CompressResult r = CompressFile(file.string(), kind);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(CompressedName(file.string(), kind) + ".part"));
    const fs::path packed = CompressedName(file.string(), kind);
    EXPECT_EQ(r.bytesIn, rows.size());
    EXPECT_EQ(r.bytesOut, fs::file_size(packed));
    EXPECT_LT(r.bytesOut * 5, r.bytesIn);
    EXPECT_EQ(kind == CompressionKind::Zstd ? Unzstd(ReadAll(packed)) : Gunzip(packed), rows);
  }
  // An empty file is a valid, empty stream.
  std::ofstream(dir / "empty.csv", std::ios::binary).flush();
  ASSERT_TRUE(CompressFile((dir / "empty.csv").string(), CompressionKind::Zstd).ok);
  EXPECT_EQ(Unzstd(ReadAll(dir / "empty.csv.zst")), "");
}

TEST(FileCompressorTest, FailureKeepsTheOriginal) {
  TempDir dir;
  EXPECT_FALSE(CompressFile((dir / "missing.csv").string(), CompressionKind::Zstd).ok);
  // The output name is taken by a folder: nothing replaces it, the rows stay.
  std::ofstream(dir / "c.csv", std::ios::binary) << "row\r\n";
  fs::create_directory(dir / "c.csv.zst");
  const CompressResult r = CompressFile((dir / "c.csv").string(), CompressionKind::Zstd);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("c.csv.zst"), std::string::npos) << r.error;
  EXPECT_EQ(ReadAll(dir / "c.csv"), "row\r\n");
  EXPECT_FALSE(fs::exists(dir / "c.csv.zst.part"));
}

TEST(FileCompressorTest, WorkerCompressesEverythingQueuedBeforeFinish) {
  TempDir dir;
  int reported = 0;
  {
    FileCompressor compressor(
        CompressionKind::Gzip,
        [&](const std::string&, const CompressResult& r) { reported += r.ok; });
    for (int i = 0; i < 5; ++i) {
      const fs::path f = dir / ("f" + std::to_string(i) + ".csv");
      std::ofstream(f, std::ios::binary) << "row " << i << "\r\n";
      compressor.Enqueue(f.string());
    }
    compressor.Finish();
  }
  EXPECT_EQ(reported, 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Gunzip(dir / ("f" + std::to_string(i) + ".csv.gz")),
              "row " + std::to_string(i) + "\r\n");
  }
}

TEST(RotationTest, AlignedToTheLocalClockAndNamedBesideTheFile) {
  const struct {
    std::time_t now;
    int64_t period, offset;
    std::time_t next;
  } rows[] = {
      {3600 * 10 + 5, 3600, 0, 3600 * 11},                   // on the hour
      {3600 * 11, 3600, 0, 3600 * 12},                       // exactly on it: the next one
      {86400 + 100, 86400, 3600 * 8, 86400 * 2 - 3600 * 8},  // local midnight, UTC+8
      {86400 + 100, 86400, -3600 * 5, 86400 + 3600 * 5},     // UTC-5
      {-10, 60, 0, 0},                                       // before 1970
  };
  for (const auto& r : rows) {
    EXPECT_EQ(record::NextAlignedTime(r.now, r.period, r.offset), r.next) << r.now;
  }
  const RecordTime t{2026, 12, 13, 3, 4, 5, 0};
  EXPECT_EQ(record::RotatedFileName("/data/run.csv", t), "/data/run-20261213-030405.csv");
  EXPECT_EQ(record::RotatedFileName("run", t, 2), "run-20261213-030405-2");
  EXPECT_EQ(record::RotatedFileName("/d.x/run", t), "/d.x/run-20261213-030405");
  EXPECT_EQ(record::RotatedFileName(".hidden", t), ".hidden-20261213-030405");
}

// The schedule waits on the monotonic clock: a wall clock stepped back by
// two hours or forward by a minute rotates at once and then every period; a
// steady clock rotates on the aligned seconds only.
TEST(RotationTest, ScheduleKeepsRotatingWhenTheWallClockSteps) {
  using namespace std::chrono;
  const steady_clock::time_point m0{};
  const system_clock::time_point w0 = system_clock::from_time_t(1'000'000'000) + milliseconds(400);
  const struct {
    const char* name;
    seconds step;   // applied to the wall clock after 2.5 s
    int rotations;  // in 10 s of 10 ms passes, period 2 s
  } rows[] = {
      {"steady", seconds(0), 5},         // at 1.6, 3.6, 5.6, 7.6, 9.6 s
      {"back two hours", hours(-2), 6},  // at the step, then every 2 s again
      {"forward a minute", minutes(1), 6},
      {"back within the period", seconds(-1), 5},
  };
  for (const auto& r : rows) {
    record::RotationSchedule schedule(2, m0, w0, 0);
    int rotations = 0;
    for (milliseconds t{10}; t <= seconds(10); t += milliseconds(10)) {
      const auto wall = w0 + t + (t >= milliseconds(2500) ? r.step : seconds(0));
      rotations += schedule.Due(m0 + t, wall, 0) ? 1 : 0;
    }
    EXPECT_EQ(rotations, r.rotations) << r.name;
  }
}

// fbg-record rotating by size and compressing in the background: every row
// written is in exactly one file, compressed or the last, plain one.
TEST(RecordRotationTest, RotatedFilesAreCompressedAndHoldEveryRowOnce) {
  using namespace std::chrono_literals;
  TempDir dir;
  const int port = FreeUdpPort();
  ChildProcess rec(kRecordPath,
                   {"--udp", std::to_string(port), "--out", "rot.csv", "--every-frame",
                    "--rotate-size", "100K", "--compress", "zstd"},
                   dir.path().string(), (dir / "rec_err.txt").string());
  ASSERT_TRUE(rec.ReadLine(20s)) << ReadAll(dir / "rec_err.txt");
  {
    ChildProcess sim(kSimPath,
                     {"--udp", "127.0.0.1:" + std::to_string(port), "--channels", "4", "--sensors",
                      "5", "--rate", "2000", "--frames", "3000"},
                     dir.path().string(), (dir / "sim.txt").string());
    ASSERT_EQ(sim.Wait(30s), std::optional<int>(0));
  }
  ASSERT_TRUE(WaitUntilUdpQueueEmpty(port, 30s));
  std::this_thread::sleep_for(300ms);
  rec.Signal(SIGTERM);
  ASSERT_EQ(rec.Wait(60s), std::optional<int>(0)) << ReadAll(dir / "rec_err.txt");
  const auto summary = SummaryOf(rec.RestOfOutput());
  ASSERT_GE(summary.at("rotations"), 3u);
  size_t rows = CrLfLines(ReadAll(dir / "rot.csv")).size();
  size_t packed = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    if (!name.ends_with(".csv.zst")) continue;
    ++packed;
    EXPECT_TRUE(name.starts_with("rot-")) << name;
    rows += CrLfLines(Unzstd(ReadAll(entry.path()))).size();
  }
  EXPECT_EQ(packed, summary.at("rotations"));
  EXPECT_EQ(rows, summary.at("rows written"));
  EXPECT_GE(rows, 2999u);
}

}  // namespace
}  // namespace fbg::test
