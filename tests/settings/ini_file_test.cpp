/*
 * Tests IniFile as a document that keeps every byte it was given. Parse accepts any bytes and
 * never fails, and Serialize gives the same bytes back until Set changes something. Find looks up
 * a section and key without regard to case, seeing only the first section and the first key of a
 * name. Set edits a value in place, or appends a line in the line-end style the file already uses,
 * and refuses input that would not read back as the same entry. Load and Save work on disk: Load
 * reports Missing or Unreadable through State and Problem, and Save refuses to replace anything
 * Load could not read.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tests/settings/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace fbg {
namespace {

namespace fs = std::filesystem;
using test::FileBytes;
using test::TempDir;
using test::WriteBytes;

// 1u << 20 is 1048576 bytes, far past the value limit, so the line and value rows test very long
// input.
constexpr std::size_t kOneMiB = 1u << 20;

// Copies whatever Find yields into an owned std::optional<std::string>, so the rows can compare
// and print it; a key that is not found stays std::nullopt.
std::optional<std::string> Get(const IniFile& f, std::string_view s, std::string_view k) {
  const auto v = f.Find(s, k);
  return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
}

// n copies of s joined together; n of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(IniFile, ReadsWhatItUnderstandsFromDamagedFiles) {
  // The explicit length of 12 keeps the embedded zero bytes; without it, construction from a char
  // pointer would stop at the first '\0'.
  const std::string garbage("\x00\xff\xfe[\x01=\x80\x9f\r\r\x00x", 12);
  // One lookup case: the bytes to parse, the section and key to ask for, and the value expected,
  // where std::nullopt means the key must not be found.
  struct Row {
    const char* name;
    std::string bytes;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
  } rows[] = {
      {"lf", "[parameter]\nBAUT=2\n", "parameter", "BAUT", "2"},
      {"crlf", "[parameter]\r\nBAUT=2\r\n", "parameter", "BAUT", "2"},
      {"no final line end", "[parameter]\r\nBAUT=2", "parameter", "BAUT", "2"},
      {"names without case", "[PaRaMeTeR]\nbaut=2\n", "PARAMETER", "Baut", "2"},
      {"blanks trimmed", "  [ parameter ]  \n  BAUT  =  2 \t\n", "parameter", "BAUT", "2"},
      {"first section wins", "[a]\nk=1\n[b]\n[A]\nk=2\nj=3\n", "a", "k", "1"},
      {"later duplicate section unseen", "[a]\nk=1\n[A]\nj=3\n", "a", "j", std::nullopt},
      {"first key wins", "[a]\nk=1\nK=2\n", "a", "k", "1"},
      {"line without equals", "[a]\nk\nj=5\n", "a", "k", std::nullopt},
      {"line without equals keeps the rest", "[a]\nk\nj=5\n", "a", "j", "5"},
      {"empty value", "[a]\nk=\n", "a", "k", ""},
      {"value holding equals", "[a]\nk=x=y\n", "a", "k", "x=y"},
      {"key before any section", "k=1\n[a]\n", "a", "k", std::nullopt},
      {"comment is no key", "[a]\n;k=1\n", "a", ";k", std::nullopt},
      {"unclosed bracket is no section", "[a]\n[b\nk=1\n", "a", "k", "1"},
      {"binary garbage around", garbage + "\n[a]\n" + garbage + "\nk=7\n" + garbage, "a", "k", "7"},
      {"1 MiB line", "[a]\n" + std::string(kOneMiB, 'x') + "\nk=8\n", "a", "k", "8"},
      {"1 MiB value cut", "[a]\nk=" + std::string(kOneMiB, '9') + "\n", "a", "k",
       std::string(259, '9')},
      {"260 characters cut to 259", "[a]\nk=" + std::string(260, 'v') + "\n", "a", "k",
       std::string(259, 'v')},
      // The limit counts characters, not bytes: a three-byte character is one.
      {"a character of three bytes is one",
       "[a]\nk=" + std::string(258, 'v') + "\xe4\xb8\xad" + "\n", "a", "k",
       std::string(258, 'v') + "\xe4\xb8\xad"},
      {"120 Chinese characters read back whole", "[a]\nk=" + Repeat("\xe4\xb8\xad", 120) + "\n",
       "a", "k", Repeat("\xe4\xb8\xad", 120)},
      {"300 Chinese characters cut to 259", "[a]\nk=" + Repeat("\xe4\xb8\xad", 300) + "\n", "a",
       "k", Repeat("\xe4\xb8\xad", 259)},
      {"cr alone is no line end", "[a]\rk=1\n", "a", "k", std::nullopt},
  };
  // Taken together, the rows fix these rules: names compare without case and are trimmed; of
  // duplicate sections or keys, only the first is seen; a lone CR does not end a line; and values
  // are cut after 259 characters, not bytes. So 260 'v' give 259, 258 'v' plus one three-byte
  // character stay whole at 261 bytes, and 300 three-byte characters give 259 of them, 777 bytes.
  for (const Row& r : rows) {
    // Parse takes any bytes, garbage included, and has no failure result; damaged lines are kept
    // as they are, not rejected.
    const IniFile f = IniFile::Parse(r.bytes);
    EXPECT_EQ(Get(f, r.section, r.key), r.expected) << r.name;
    // Whatever it understood, the document writes back every byte it was given.
    EXPECT_EQ(f.Serialize(), r.bytes) << r.name;
  }
}

TEST(IniFile, ReplacesInPlaceAndAppendsKeepingUnknownLines) {
  // A CR LF file with a comment, a line without '=', blanks around a key, and a blank line between
  // sections.
  IniFile f = IniFile::Parse(
      "; station settings\r\n"
      "[parameter]\r\n"
      "BAUT=1\r\n"
      "  not a key line\r\n"
      "PROP = 2 \r\n"
      "\r\n"
      "[FUNA]\r\n"
      "CH1_S1=0.000000\r\n");
  // On "PROP = 2 ", the text before '=' stays as written, and everything after it, trailing blank
  // included, becomes the new value, giving "PROP =0".
  ASSERT_TRUE(f.Set("PARAMETER", "prop", "0"));           // in place, the key's spelling kept
  // The new key goes after "PROP =0", before the blank line, so the blank line keeps separating
  // the sections.
  ASSERT_TRUE(f.Set("parameter", "RATE", "3"));           // after the section's last non-blank line
  ASSERT_TRUE(f.Set("FUNA", "CH1_S2", "1.000000"));       // the last section, at the end
  // A section not in the file gets its header and key appended after the last line, with the
  // file's CR LF.
  ASSERT_TRUE(f.Set("WL0", "CH1_S1", "1550000.000000"));  // a new section at the end
  EXPECT_EQ(f.Serialize(),
            "; station settings\r\n"
            "[parameter]\r\n"
            "BAUT=1\r\n"
            "  not a key line\r\n"
            "PROP =0\r\n"
            "RATE=3\r\n"
            "\r\n"
            "[FUNA]\r\n"
            "CH1_S1=0.000000\r\n"
            "CH1_S2=1.000000\r\n"
            "[WL0]\r\n"
            "CH1_S1=1550000.000000\r\n");
  // A key added by Set is found by Find at once, regardless of case.
  EXPECT_EQ(Get(f, "parameter", "rate"), "3");
}

TEST(IniFile, NewLinesFollowTheFilesLineEnds) {
  // The document before one Set("a", "k", "v"), and the exact bytes expected after it.
  struct Row {
    const char* before;
    const char* after;
  } rows[] = {
      {"", "[a]\r\nk=v\r\n"},           // a new file: CR LF
      {"[a]\nj=1", "[a]\nj=1\nk=v\n"},  // LF file, last line unterminated
      {"[b]\r\nj=1", "[b]\r\nj=1\r\n[a]\r\nk=v\r\n"},
      {"[a]", "[a]\r\nk=v\r\n"},                         // header alone without line end
      {"x\n", "x\n[a]\nk=v\n"},                          // only an unknown line
      {"[a]\nk=1\n[A]\nk=2\n", "[a]\nk=v\n[A]\nk=2\n"},  // the first of duplicates
      {"[A]\nj=1\n\n[a]\n", "[A]\nj=1\nk=v\n\n[a]\n"},   // before the blank lines
  };
  // New lines use the line end the file already has, and CR LF when it has none. An unterminated
  // last line first gets that line end, as "j=1" becomes "j=1\n" before "k=v\n".
  for (const Row& r : rows) {
    IniFile f = IniFile::Parse(r.before);
    ASSERT_TRUE(f.Set("a", "k", "v"));
    EXPECT_EQ(f.Serialize(), r.after) << r.before;
  }
}

TEST(IniFile, RefusesWhatCannotBeReadBack) {
  // Set must fail on every row below and leave this text untouched, as the check after the loop
  // confirms.
  const std::string original = "[a]\r\nk=1\r\n";
  IniFile f = IniFile::Parse(original);
  struct Row {
    std::string section, key, value;
  } rows[] = {
      {"a", "k", "1\r\nevil=1"},
      {"a", "k", "x\ny"},
      {"a", "k", std::string("x\0y", 3)},
      {"a", "", "1"},
      {"a", "  ", "1"},
      {"a", "k=j", "1"},
      {"a]", "k", "1"},
      {"", "k", "1"},
      {"a\n", "k", "1"},
      {"a", "[b]", "1"},
      {"a", ";c", "1"},
  };
  // Each refused row would not read back as the same entry. Line breaks or a NUL in a value, an
  // empty, blank or '='-holding key, a ']' or line end in a section name, an empty section, and
  // keys that would parse as a header or a comment are all refused.
  for (const Row& r : rows)
    EXPECT_FALSE(f.Set(r.section, r.key, r.value)) << r.key << "=" << r.value;
  EXPECT_EQ(f.Serialize(), original);
}

class IniFileOnDisk : public ::testing::Test {
 protected:
  // Every test uses the same name inside its own temporary folder.
  std::string Path() const { return (dir_ / "config.ini").string(); }
  // Nothing but the expected entries: no temporary file left behind.
  std::size_t EntriesInFolder() const {
    // Counts every entry in the folder, so an extra file left by a save shows up as a higher
    // count.
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()));
  }
  TempDir dir_;
};

TEST_F(IniFileOnDisk, CreatesAMissingFile) {
  // A missing file is not an error: Load gives an empty document with State Missing, which Save
  // may create.
  IniFile f = IniFile::Load(Path());
  EXPECT_EQ(f.State(), IniFile::LoadState::Missing);
  ASSERT_TRUE(f.Set("parameter", "BAUT", "1"));
  ASSERT_TRUE(f.Save(Path()));
  EXPECT_EQ(FileBytes(Path()), "[parameter]\r\nBAUT=1\r\n");
  // Exactly one entry: the saved file, with nothing left beside it.
  EXPECT_EQ(EntriesInFolder(), 1u);
  // Once saved, the same path loads as Loaded.
  EXPECT_EQ(IniFile::Load(Path()).State(), IniFile::LoadState::Loaded);
}

TEST_F(IniFileOnDisk, RefusesToReplaceWhatItMayNotOrCouldNotRead) {
  const std::string original = "[parameter]\r\nBAUT=1\r\n";

  WriteBytes(Path(), original);
  // No write bit for anyone: Load still reads, but Save must refuse.
  fs::permissions(Path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  IniFile readOnly = IniFile::Load(Path());
  EXPECT_EQ(Get(readOnly, "parameter", "BAUT"), "1");
  ASSERT_TRUE(readOnly.Set("parameter", "BAUT", "2"));
  EXPECT_FALSE(readOnly.Save(Path()));  // even for root, who could rename over it
  EXPECT_EQ(FileBytes(Path()), original);
  // Removed so that the same name can be reused for the folder case below.
  fs::remove(Path());

  fs::create_directory(Path());  // a folder named config.ini
  fs::path inside = fs::path(Path()) / "keep";
  // A file inside the folder, so the test can check that a failed save leaves the folder's content
  // alone.
  WriteBytes(inside, "x");
  IniFile folder = IniFile::Load(Path());
  // A folder at the path is Unreadable, not Missing, so Save must not replace it.
  EXPECT_EQ(folder.State(), IniFile::LoadState::Unreadable);
  ASSERT_TRUE(folder.Set("parameter", "BAUT", "2"));
  EXPECT_FALSE(folder.Save(Path()));
  EXPECT_TRUE(fs::is_directory(Path()));
  EXPECT_EQ(FileBytes(inside), "x");
  // Still one entry, the folder, with no file written next to it.
  EXPECT_EQ(EntriesInFolder(), 1u);

  // Save into a folder that does not exist fails rather than creating the folder.
  EXPECT_FALSE(IniFile::Parse("").Save((dir_ / "no such folder" / "config.ini").string()));
}

TEST_F(IniFileOnDisk, KeepsTheFilesModeAndFollowsALink) {
  const fs::path real = dir_ / "real.ini";
  WriteBytes(real, "[a]\nk=1\n");
  // Mode 0640 (owner read and write, group read), which the save must keep.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // config.ini is a link to real.ini; the save goes through the link.
  fs::create_symlink(real, Path());

  IniFile f = IniFile::Load(Path());
  ASSERT_TRUE(f.Set("a", "k", "2"));
  ASSERT_TRUE(f.Save(Path()));
  // The link stays a link, and only its target gets the new bytes.
  EXPECT_TRUE(fs::is_symlink(Path()));
  EXPECT_EQ(FileBytes(real), "[a]\nk=2\n");
  // Masking with perms::all compares only the permission bits.
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The link and its target, and nothing else.
  EXPECT_EQ(EntriesInFolder(), 2u);
}

// Files that cannot be read as settings are reported, never waited on, never
// written over.
TEST_F(IniFileOnDisk, WhatCannotBeReadIsReportedAndKept) {
  // name labels the trace, make builds the obstacle at the path, and reason is text that Problem
  // must contain.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* reason;
  } cases[] = {
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, "FIFO"},
      {"a folder", [](const std::string& p) { fs::create_directory(p); }, "folder"},
      {"over the size limit",
       [](const std::string& p) {
         WriteBytes(p, "[a]\nk=1\n");
         // Grows the file to 64 MiB plus one byte, 67108865 bytes, one byte past the size named in
         // reason.
         fs::resize_file(p, (64u << 20) + 1);
       },
       "64 MiB"},
      {"a loop of symbolic links",
       [&](const std::string& p) {
         // Two links pointing at each other, so resolving the path never reaches a file.
         fs::create_symlink(dir_ / "other.ini", p);
         fs::create_symlink(p, dir_ / "other.ini");
       },
       "loop"},
      {"UTF-16 with its byte order mark",
       [](const std::string& p) { WriteBytes(p, std::string("\xff\xfe[\0a\0]\0\n\0", 10)); },
       "UTF-16"},
      {"UTF-16 without a mark",
       [](const std::string& p) { WriteBytes(p, std::string("[\0a\0]\0", 6)); }, "UTF-16"},
      {"CR-only line ends", [](const std::string& p) { WriteBytes(p, "[a]\rk=1\r"); }, "CR alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the folder, so each case builds its obstacle without leftovers from the one before.
    for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove_all(e.path());
    c.make(Path());
    std::error_code noFile;
    // Only a regular file is read beforehand: reading a FIFO would block, and a folder has no
    // bytes. The error_code overload keeps the link loop from throwing.
    const std::string before =
        fs::is_regular_file(Path(), noFile) ? FileBytes(Path()) : std::string();
    IniFile f = IniFile::Load(Path());  // returns at once, also for a FIFO
    EXPECT_EQ(f.State(), IniFile::LoadState::Unreadable);
    // Problem names both the path and the reason.
    EXPECT_NE(f.Problem().find(Path()), std::string::npos) << f.Problem();
    EXPECT_NE(f.Problem().find(c.reason), std::string::npos) << f.Problem();
    // Set still works on an unreadable document; only Save must refuse.
    ASSERT_TRUE(f.Set("a", "k", "2"));
    EXPECT_FALSE(f.Save(Path()));
    // Cases without a regular file have no earlier bytes to compare.
    if (!before.empty()) {
      EXPECT_EQ(FileBytes(Path()), before);
    }
  }
}

TEST_F(IniFileOnDisk, ALinkToNothingIsNotReplacedByAFile) {
  // A link to a file that does not exist.
  fs::create_symlink(dir_ / "gone.ini", Path());
  IniFile f = IniFile::Load(Path());
  // Missing, yet Problem mentions the symbolic link, and the save below must not go ahead.
  EXPECT_EQ(f.State(), IniFile::LoadState::Missing);
  EXPECT_NE(f.Problem().find("symbolic link"), std::string::npos) << f.Problem();
  ASSERT_TRUE(f.Set("a", "k", "1"));
  EXPECT_FALSE(f.Save(Path()));
  EXPECT_TRUE(fs::is_symlink(Path()));
  // Neither is the link replaced nor its target created.
  EXPECT_FALSE(fs::exists(dir_ / "gone.ini"));
}

// A writable config.ini in a folder where no new file may be made: saved in
// place. Root may make files anywhere, so the save then runs as nobody.
TEST_F(IniFileOnDisk, AFolderThatRefusesNewFilesStillGetsItsFileSaved) {
  // Longer than the later content, so that the second save shows whether an old tail is left.
  const std::string longer = "[a]\r\nk=1\r\nlong=" + std::string(100, 'x') + "\r\n";
  WriteBytes(Path(), longer);
  // Used as both the user and the group id for the unprivileged save.
  constexpr uid_t kNobody = 65534;
  const bool root = geteuid() == 0;
  if (root) {
    // Owned by nobody, so the child can still write the file after dropping privileges.
    ASSERT_EQ(chown(Path().c_str(), kNobody, kNobody), 0);
  }
  // On gives mode 0505: no one may create entries, and others keep search access so nobody can
  // reach the file. Off restores 0700.
  const auto readOnlyFolder = [&](bool on) {
    fs::permissions(dir_.path(), on ? fs::perms::owner_read | fs::perms::owner_exec |
                                          fs::perms::others_read | fs::perms::others_exec
                                    : fs::perms::owner_all);
  };
  // Runs the save as a user the folder refuses.
  const auto saveAsUser = [&](const std::function<bool()>& save) {
    // With the folder read-only, the save cannot make any new file beside config.ini.
    readOnlyFolder(true);
    bool ok = false;
    if (!root) {
      ok = save();
    } else if (const pid_t child = fork(); child == 0) {
      // The child drops the group before the user, since after setuid it could no longer change
      // its group. _exit avoids running the test framework's exit handlers in the child.
      _exit(setgid(kNobody) == 0 && setuid(kNobody) == 0 && save() ? 0 : 1);
    } else {
      int status = 0;
      // Success only if the child was forked, was waited for, exited normally and returned 0.
      ok = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
    }
    // Runs whether the save worked or not, so the later steps can write in the folder again.
    readOnlyFolder(false);
    return ok;
  };
  EXPECT_TRUE(saveAsUser([&] {
    IniFile f = IniFile::Load(Path());
    // One value changed in place and one key appended, then saved without any new file.
    return f.Set("a", "k", "2") && f.Set("a", "new", "3") && f.Save(Path());
  }));
  // The appended key lands after the long line, with the file's CR LF.
  EXPECT_EQ(FileBytes(Path()), "[a]\r\nk=2\r\nlong=" + std::string(100, 'x') + "\r\nnew=3\r\n");
  // A shorter content leaves no tail of the longer one.
  EXPECT_TRUE(saveAsUser([&] { return IniFile::Parse("[a]\r\nk=9\r\n").Save(Path()); }));
  EXPECT_EQ(FileBytes(Path()), "[a]\r\nk=9\r\n");
  // The in-place save left nothing else in the folder.
  EXPECT_EQ(EntriesInFolder(), 1u);
}

}  // namespace
}  // namespace fbg
