/*
 * Tests how the station picks and enters its working folder. MenuWorkingFolder takes the menu
 * flag, a data folder and a home folder as strings or null, and returns the folder to use, where
 * an empty string means to stay in the current one. EnterWorkingFolder creates that folder if
 * needed, makes it the current directory, and reports failures through its error string.
 */
#include "settings/working_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace fbg {
namespace {

using test::TempDir;

TEST(WorkingFolder, OnlyTheMenusSignalMovesTheStation) {
  // nullptr stands for an unset variable; expected "" means to stay in the current folder.
  struct Row {
    const char* fromMenu;
    const char* xdgDataHome;
    const char* home;
    std::string expected;
  };
  const Row rows[] = {
      // From a terminal: the current folder, whatever else is set.
      {nullptr, "/data", "/home/op", ""},
      {"", nullptr, "/home/op", ""},
      {"0", nullptr, "/home/op", ""},
      {"yes", nullptr, "/home/op", ""},
      // From the menu.
      {"1", nullptr, "/home/op", "/home/op/.local/share/fbg-station"},
      {"1", "", "/home/op", "/home/op/.local/share/fbg-station"},
      {"1", "/data", "/home/op", "/data/fbg-station"},
      {"1", "relative/data", "/home/op", "/home/op/.local/share/fbg-station"},
      // No home to put it in: stay.
      {"1", nullptr, nullptr, ""},
      {"1", nullptr, "", ""},
  };
  for (const Row& r : rows) {
    // Streaming a null char pointer is undefined, so nulls print as "(null)".
    EXPECT_EQ(MenuWorkingFolder(r.fromMenu, r.xdgDataHome, r.home), r.expected)
        << (r.fromMenu ? r.fromMenu : "(null)") << " "
        << (r.xdgDataHome ? r.xdgDataHome : "(null)");
  }
}

// EnterWorkingFolder changes the process-wide current directory, so the fixture saves it and
// restores it in the destructor body, which runs before dir_ is destroyed.
class EnterFolderTest : public ::testing::Test {
 protected:
  EnterFolderTest() : before_(std::filesystem::current_path()) {}
  ~EnterFolderTest() override { std::filesystem::current_path(before_); }
  TempDir dir_;
  std::filesystem::path before_;
};

TEST_F(EnterFolderTest, CreatesTheFolderOnFirstStartAndKeepsItsFilesAfterwards) {
  // Several levels that do not exist yet, so the call must create them all.
  const std::string folder = (dir_.path() / "home/.local/share/fbg-station").string();
  std::string error;
  ASSERT_TRUE(EnterWorkingFolder(folder, error)) << error;
  EXPECT_EQ(std::filesystem::current_path(), folder);
  // A new folder gets mode 0700, owner only.
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // A relative name, so the file lands in the folder just entered.
  std::ofstream("config.ini") << "[parameter]\r\n";

  // The second start finds it as it was.
  std::filesystem::current_path(before_);
  // Entering an existing folder succeeds and keeps its files.
  ASSERT_TRUE(EnterWorkingFolder(folder, error)) << error;
  EXPECT_TRUE(std::filesystem::exists("config.ini"));
}

TEST_F(EnterFolderTest, AFileInTheWayIsReportedAndNothingChanges) {
  // A regular file stands where a folder is needed, once as the folder itself and once as its
  // parent.
  std::ofstream(dir_.path() / "blocker") << "x";
  const std::filesystem::path start = std::filesystem::current_path();
  for (const std::string& folder :
       {(dir_.path() / "blocker").string(), (dir_.path() / "blocker/fbg-station").string()}) {
    std::string error;
    EXPECT_FALSE(EnterWorkingFolder(folder, error)) << folder;
    // The error names the folder, followed by ": " and the reason.
    EXPECT_NE(error.find(folder), std::string::npos) << error;
    EXPECT_NE(error.find(": "), std::string::npos) << error;
    // A failed call must leave the current directory where it was.
    EXPECT_EQ(std::filesystem::current_path(), start);
  }
}

}  // namespace
}  // namespace fbg
