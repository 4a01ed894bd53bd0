// The files of a run: rotated siblings in time order, the live file last;
// other runs, look-alike names and single files left alone.

#include "review/recording_set.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fbg::test {
namespace {

// Among these names, the run is only the live file and three timestamped siblings. The others are
// a non-timestamp suffix, a short time, a ".part" file, another run, a kx name and a non-CSV file.
TEST(RecordingSetTest, ARunIsItsRotatedSiblingsInTimeOrderThenTheLiveFile) {
  TempDir dir;
  for (const char* name :
       {"my-run.csv", "my-run-20261213-100000.csv", "my-run-20261213-100000-2.csv.gz",
        "my-run-20261212-235959.csv.zst", "my-run-x.csv", "my-run-20261213-1000.csv",
        "my-run-20261213-100000.csv.zst.part", "other-20261213-090000.csv", "kx20261213100000.csv",
        "notes.txt"}) {
    std::ofstream(dir / name) << "x";
  }
  // The siblings are ordered by their timestamps, with the day-earlier zst first and the "-2" file
  // after its plain twin. The live file comes last, whatever the compression.
  const std::vector<std::string> run = {"my-run-20261212-235959.csv.zst",
                                        "my-run-20261213-100000.csv",
                                        "my-run-20261213-100000-2.csv.gz", "my-run.csv"};
  struct Case {
    const char* opened;
    std::vector<std::string> files;
  };
  // Opening any member of the run yields the whole run; every other name yields only itself.
  const Case cases[] = {
      {"my-run.csv", run},
      {"my-run-20261213-100000-2.csv.gz", run},
      {"my-run-20261212-235959.csv.zst", run},
      {"kx20261213100000.csv", {"kx20261213100000.csv"}},
      {"other-20261213-090000.csv", {"other-20261213-090000.csv"}},
      {"my-run-x.csv", {"my-run-x.csv"}},
      {"notes.txt", {"notes.txt"}},
  };
  for (const Case& c : cases) {
    const auto files = review::FindRunFiles((dir / c.opened).string());
    ASSERT_TRUE(files) << c.opened;
    std::vector<std::string> expected;
    // Full paths are expected, in the order listed.
    for (const std::string& f : c.files) expected.push_back((dir / f).string());
    EXPECT_EQ(*files, expected) << c.opened;
  }
}

}  // namespace
}  // namespace fbg::test
