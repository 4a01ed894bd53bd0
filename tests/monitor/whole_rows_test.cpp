// A write the system cuts short (a full disk; here the file-size limit, which
// cuts a write the same way) leaves only whole rows behind, so the next row
// never glues onto a torn one: in the recordings and in the change log.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "monitor/change_log.h"
#include "sample/record_file.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace fbg::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Files of this process cannot grow past bytes while it lives; writes that
// would are cut short, then fail with EFBIG (the signal is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  sighandler_t oldHandler_;
};

TEST(WholeRows, AShortWriteIsCutBackToTheLastWholeRow) {
  struct Case {
    const char* name;
    std::string rows;
    rlim_t limit;
    size_t kept;
  } cases[] = {
      {"one row, half written", "2024-01-02 03:04:05,1,2\r\n", 12, 0},
      {"three rows, the third half written", "row one\r\nrow two\r\nrow three\r\n", 24, 18},
      {"a row ending exactly at the limit", "row one\r\nrow two\r\n", 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path path = dir / "rows.csv";
    RecordFile file;
    ASSERT_TRUE(file.Open(path.string()));
    {
      FileSizeLimit limit(c.limit);
      EXPECT_EQ(file.WriteWholeLines(c.rows.data(), c.rows.size()), c.kept);
      EXPECT_EQ(file.LastError(), EFBIG);
    }
    EXPECT_EQ(ReadAll(path), c.rows.substr(0, c.kept));
    // Room again: the next row starts on a line of its own.
    const std::string next = "next\r\n";
    EXPECT_EQ(file.WriteWholeLines(next.data(), next.size()), next.size());
    EXPECT_EQ(ReadAll(path), c.rows.substr(0, c.kept) + next);
  }
}

TEST(WholeRows, TheChangeLogKeepsOnlyWholeRowsWhenTheDiskFills) {
  TempDir dir;
  RecordingSink sink;
  const LocalTime fixed{2024, 5, 6, 7, 8, 9};
  ChangeLog log(sink, dir.path().string(), [&] { return fixed; });
  std::string path;
  {
    // Far fewer bytes than the rows: the buffer's write is cut short.
    FileSizeLimit limit(3000);
    for (int i = 0; i < 2000; ++i)
      log.WriteChangeLogRow(i % 32, i % 30, 1550000.0f + i, i % 7 == 0);
    path = log.ChangeLogPath();
    EXPECT_FALSE(log.Close());
  }
  EXPECT_EQ(sink.StatusTexts(), std::vector<std::string>{std::string(kChangeLogFailedText)});
  const std::string text = ReadAll(path);
  ASSERT_FALSE(text.empty());
  EXPECT_LE(text.size(), 3000u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // Every row holds one time stamp: none was glued onto a torn one.
  std::istringstream lines(text);
  std::string line;
  int rows = 0;
  while (std::getline(lines, line)) {
    const std::string stamp = "2024-5-6 7:8:9,";
    const size_t first = line.find(stamp);
    if (first == std::string::npos) continue;
    EXPECT_EQ(line.find(stamp, first + 1), std::string::npos) << line;
    ++rows;
  }
  EXPECT_GT(rows, 10);
}

}  // namespace
}  // namespace fbg::test

namespace fbg::test {
namespace {

// A FIFO as the output: refused at once when nobody reads it (the program
// would otherwise wait in open forever, past any --duration), written when
// somebody does.
TEST(RecordFileOnAFifo, NoReaderIsRefusedAtOnceAReaderGetsTheRows) {
  TempDir dir;
  const std::string path = (dir / "out.csv").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  RecordFile file;
  EXPECT_FALSE(file.Open(path));
  EXPECT_EQ(file.LastError(), ENXIO);

  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(file.Open(path));
  const std::string row = "row\r\n";
  EXPECT_EQ(file.WriteWholeLines(row.data(), row.size()), row.size());
  char got[16] = {};
  EXPECT_EQ(read(reader, got, sizeof got), static_cast<ssize_t>(row.size()));
  EXPECT_EQ(std::string(got, row.size()), row);
  close(reader);
}

}  // namespace
}  // namespace fbg::test
