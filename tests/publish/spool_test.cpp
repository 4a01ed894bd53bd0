/*
 * Tests a numbered message queue, Spool, that keeps its messages either in memory or in segment
 * files plus a cursor file on disk, and the frame format those files use. Each test opens a spool
 * on a folder, appends messages, and reads them back with Drain, which calls Next until it returns
 * false. Release acknowledges messages below an index, Rewind goes back to the first
 * unacknowledged message, and Sync and Close write state to disk. Many tests close the spool, cut,
 * flip or delete files, and reopen the same folder. They then check that only whole messages come
 * back, under their original numbers, that every other message is counted as damaged and reported
 * through TakeNotice, and that new messages get numbers never used before.
 */
#include "publish/spool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "publish/spool_frame.h"
#include "tests/support/temp_dir.h"

namespace fbg {
namespace {

namespace fs = std::filesystem;

// Builds a payload of 100 to 5099 'x' bytes, so frame sizes vary. For example, i = 1 gives 137 and
// i = 136 gives 132, because 5032 % 5000 is 32.
std::string Message(uint64_t i) {
  // Sizes vary so that frames straddle the reader's chunks and segment ends.
  return "message " + std::to_string(i) + " " + std::string(100 + (i * 37) % 5000, 'x');
}

// Everything the spool hands out, in order.
std::vector<std::pair<uint64_t, std::string>> Drain(Spool& spool) {
  std::vector<std::pair<uint64_t, std::string>> out;
  // Next overwrites index and payload on each call. Each Drain continues from where the spool's
  // previous hand-out stopped, so a second Drain without Rewind returns only messages appended
  // after the first.
  uint64_t index = 0;
  std::string payload;
  while (spool.Next(&index, &payload)) out.emplace_back(index, payload);
  return out;
}

// Lists only the .seg files and sorts them by name. The tests below treat that order as numbering
// order: the first entry holds the oldest messages and the last holds the newest.
std::vector<fs::path> Segments(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".seg") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Spool, InMemoryAndOnDiskHandOutInOrderAndRewindToTheFirstUnacknowledged) {
  test::TempDir dir;
  // The empty folder name selects the in-memory spool and the path selects the on-disk one, so
  // both pass the same checks.
  for (const std::string& folder : {std::string(), (dir / "spool").string()}) {
    SCOPED_TRACE(folder.empty() ? "memory" : "disk");
    Spool spool;
    std::string error;
    ASSERT_TRUE(spool.Open(folder, 1 << 20, &error)) << error;
    for (uint64_t i = 0; i < 300; ++i) ASSERT_TRUE(spool.Append(Message(i)));
    auto got = Drain(spool);
    ASSERT_EQ(got.size(), 300u);
    for (uint64_t i = 0; i < 300; ++i) {
      ASSERT_EQ(got[i].first, i);
      ASSERT_EQ(got[i].second, Message(i));
    }
    // Release(120) acknowledges numbers 0 to 119. Rewind then restarts at 120, so 300 - 120 = 180
    // messages come out again, and all 180 still count as pending.
    spool.Release(120);
    spool.Rewind();
    got = Drain(spool);
    ASSERT_EQ(got.size(), 180u);
    EXPECT_EQ(got.front().first, 120u);
    EXPECT_EQ(got.front().second, Message(120));
    EXPECT_EQ(spool.Counts().pending, 180u);
    EXPECT_EQ(spool.Counts().dropped, 0u);
  }
}

TEST(Spool, RestartResumesFromTheFirstUnacknowledgedMessage) {
  test::TempDir dir;
  const std::string folder = (dir / "spool").string();
  std::string error;
  {
    Spool spool;
    ASSERT_TRUE(spool.Open(folder, 4 << 20, &error)) << error;
    for (uint64_t i = 0; i < 500; ++i) ASSERT_TRUE(spool.Append(Message(i)));
    // The whole drain is thrown away; what matters is that all 500 were handed out while only 210
    // were acknowledged.
    Drain(spool);        // handed out ...
    spool.Release(210);  // ... but only these acknowledged
    spool.Close();
  }
  // About 500 messages of up to 5 kB each fill more than one segment, so the restart must read
  // across segment boundaries.
  EXPECT_GT(Segments(folder).size(), 1u);
  Spool spool;
  ASSERT_TRUE(spool.Open(folder, 4 << 20, &error)) << error;
  // Reopening the folder resumes 500 - 210 = 290 messages. Handing out a message without Release
  // does not survive the restart.
  EXPECT_EQ(spool.Counts().resumed, 290u);
  ASSERT_TRUE(spool.Append(Message(500)));
  const auto got = Drain(spool);
  ASSERT_EQ(got.size(), 291u);
  for (size_t k = 0; k < got.size(); ++k) {
    // The 290 resumed messages plus the new one come out as numbers 210 to 500. This shows the
    // appended message continues the old numbering.
    ASSERT_EQ(got[k].first, 210 + k);
    ASSERT_EQ(got[k].second, Message(210 + k));
  }
  // Acknowledging everything leaves no message and at most the segment in use.
  spool.Release(spool.NextIndex());
  spool.Close();
  // Acknowledging everything may leave the segment that was being written, but no more than that.
  // A fresh open then finds nothing pending.
  EXPECT_LE(Segments(folder).size(), 1u);
  Spool again;
  ASSERT_TRUE(again.Open(folder, 4 << 20, &error));
  EXPECT_EQ(again.Counts().pending, 0u);
  EXPECT_TRUE(Drain(again).empty());
}

TEST(Spool, FullSpoolDropsTheOldestAndCountsThem) {
  test::TempDir dir;
  for (const std::string& folder : {std::string(), (dir / "spool").string()}) {
    SCOPED_TRACE(folder.empty() ? "memory" : "disk");
    Spool spool;
    std::string error;
    // The limit is 256 kB, about a tenth of the 2.6 MB appended, so the spool must drop messages
    // while appends keep succeeding.
    constexpr uint64_t kMax = 256 << 10;
    ASSERT_TRUE(spool.Open(folder, kMax, &error)) << error;
    constexpr uint64_t kCount = 1000;  // about 2.6 MB
    for (uint64_t i = 0; i < kCount; ++i) ASSERT_TRUE(spool.Append(Message(i)));
    const SpoolCounts c = spool.Counts();
    EXPECT_LE(c.bytes, kMax);
    EXPECT_GT(c.dropped, 0u);
    // Every message is either dropped or pending. The survivors are numbered from `dropped` up to
    // 999, so the dropping takes from the oldest end.
    EXPECT_EQ(c.dropped + c.pending, kCount);
    const auto got = Drain(spool);
    ASSERT_EQ(got.size(), c.pending);
    // What is left is the newest, whole and in order.
    for (size_t k = 0; k < got.size(); ++k) {
      ASSERT_EQ(got[k].first, c.dropped + k);
      ASSERT_EQ(got[k].second, Message(c.dropped + k));
    }
  }
}

TEST(Spool, TornLastRecordIsSkippedAfterACrash) {
  test::TempDir dir;
  const std::string folder = (dir / "spool").string();
  std::string error;
  {
    Spool spool;
    ASSERT_TRUE(spool.Open(folder, 64 << 20, &error)) << error;
    for (uint64_t i = 0; i < 20; ++i) ASSERT_TRUE(spool.Append(Message(i)));
    spool.Close();
  }
  const auto segments = Segments(folder);
  ASSERT_EQ(segments.size(), 1u);
  // The crash: the last frame only partly reached the disk.
  const auto size = fs::file_size(segments[0]);
  // Cutting 10 bytes off the single segment tears the last of the 20 frames.
  fs::resize_file(segments[0], size - 10);
  Spool spool;
  ASSERT_TRUE(spool.Open(folder, 64 << 20, &error)) << error;
  // 19 whole messages resume and the torn one is counted as damaged instead of disappearing
  // silently.
  EXPECT_EQ(spool.Counts().resumed, 19u);
  EXPECT_EQ(spool.Counts().damaged, 1u);  // the torn one, counted
  ASSERT_TRUE(spool.Append("after the restart"));
  const auto got = Drain(spool);
  ASSERT_EQ(got.size(), 20u);
  EXPECT_EQ(got[18].second, Message(18));
  // The new message gets number 20, not 19, so the torn message's number is never reused.
  EXPECT_EQ(got[19].first, 20u);  // the torn message's number is not given again
  EXPECT_EQ(got[19].second, "after the restart");
}

// Property: whatever a crash leaves of the last segment (cut anywhere, or a
// byte changed anywhere), the spool hands out only whole messages that were
// appended, in order and numbered as appended, counts every other one as
// damaged, and goes on appending under numbers it never gave.
TEST(Spool, DamagedSegmentHandsOutOnlyIntactMessagesInOrder) {
  test::TempDir dir;
  const fs::path folder = dir / "spool";
  std::string error;
  // Twelve short messages whose lengths grow by 7 bytes each ("m0", then "m1" followed by 7 'y',
  // and so on) all fit in one segment.
  std::vector<std::string> messages;
  for (uint64_t i = 0; i < 12; ++i)
    messages.push_back("m" + std::to_string(i) + std::string(i * 7, 'y'));
  {
    Spool spool;
    ASSERT_TRUE(spool.Open(folder.string(), 64 << 20, &error)) << error;
    for (const auto& m : messages) ASSERT_TRUE(spool.Append(m));
    spool.Close();
  }
  const fs::path segment = Segments(folder).at(0);
  std::string original;
  {
    std::ifstream in(segment, std::ios::binary);
    original.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The cursor is saved so each damaged case can restore it. It records that 12 numbers were
  // given, and the check at the end of each case relies on that.
  std::string cursor;
  {
    std::ifstream in(folder / "cursor", std::ios::binary);
    cursor.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> damaged;
  // Adds every prefix of the segment, from empty to complete, followed by one copy for every third
  // byte with that byte XORed with 0x5A.
  for (size_t cut = 0; cut <= original.size(); ++cut) damaged.push_back(original.substr(0, cut));
  for (size_t at = 0; at < original.size(); at += 3) {
    std::string d = original;
    d[at] = static_cast<char>(d[at] ^ 0x5A);
    damaged.push_back(d);
  }
  for (const std::string& bytes : damaged) {
    // Each case rebuilds the folder from scratch, holding only the damaged segment and the
    // original cursor.
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(segment, std::ios::binary) << bytes;
    std::ofstream(folder / "cursor", std::ios::binary) << cursor;
    Spool spool;
    ASSERT_TRUE(spool.Open(folder.string(), 64 << 20, &error)) << error;
    const auto got = Drain(spool);
    ASSERT_LE(got.size(), messages.size());
    for (size_t k = 0; k < got.size(); ++k) {
      // Everything handed out must be a real appended message, with a number below 12, in strictly
      // rising order, and with exactly the payload appended under that number.
      ASSERT_LT(got[k].first, messages.size());
      if (k > 0) {
        ASSERT_GT(got[k].first, got[k - 1].first);
      }
      ASSERT_EQ(got[k].second, messages[got[k].first]) << "size " << bytes.size();
    }
    // The cursor file says 12 were given: every one is handed out or counted.
    EXPECT_EQ(got.size() + spool.Counts().damaged, messages.size()) << "size " << bytes.size();
    // Whatever the damage, the next append is numbered 12, right after the last number the cursor
    // says was given.
    ASSERT_TRUE(spool.Append("next"));
    const auto after = Drain(spool);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].first, messages.size());
    EXPECT_EQ(after[0].second, "next");
  }
}

// Like Message but with 100 to 1099 'z' bytes, so 1000 messages fit in the 1 MB spool without
// dropping.
std::string Small(uint64_t i) {
  return "small " + std::to_string(i) + " " + std::string(100 + (i * 37) % 1000, 'z');
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Parses the segment's file-name stem as a number. The tests use it as the number of the segment's
// first message.
uint64_t FirstOf(const fs::path& segment) { return std::stoull(segment.stem().string()); }

// Offset of the payload of the k-th frame of a segment file.
size_t PayloadOffset(std::string_view bytes, size_t k) {
  // Skips the file's magic, steps over k frames using the sizes ParseSpoolFrame reports, and fails
  // the test if any of them does not parse.
  size_t at = kSpoolMagic.size();
  std::string_view payload;
  size_t frame = 0;
  for (size_t i = 0; i < k; ++i) {
    EXPECT_EQ(ParseSpoolFrame(bytes.substr(at), &payload, &frame), SpoolFrameStatus::Ok);
    at += frame;
  }
  return at + kSpoolFrameHeaderBytes;
}

// Collects the notices TakeNotice hands out until it returns false, one per line, so tests can
// search the text.
std::string AllNotices(Spool& spool) {
  std::string all;
  std::string notice;
  while (spool.TakeNotice(&notice)) all += notice + "\n";
  return all;
}

// A run left 1,000 unacknowledged messages in several segments; then the
// folder was damaged in one way. The next start hands out every message
// that is still whole under its own number, counts every other one as
// damaged and says so, gives new messages numbers never given before, and
// those new messages survive to the start after.
TEST(Spool, EveryKindOfDamageIsCountedAndWhatIsWholeIsStillHandedOut) {
  constexpr uint64_t kCount = 1000;
  // The test needs at least 4 segments, because the cases damage seg[1] and seg[2] while the last
  // segment is a different file.
  constexpr uint64_t kMax = 1 << 20;  // segments of 128 kB: about 5 of them
  struct Case {
    const char* name;
    // Damages the folder; returns the numbers that can no longer be read.
    std::function<std::vector<uint64_t>(const fs::path& folder, const std::vector<fs::path>&)>
        damage;
    // Set only for the case whose damage is a cursor the spool must reject; that case also expects
    // the rejected value in a notice.
    bool cursorRefused = false;
  };
  // Returns every number segment i holds: from its own first number up to the first number of the
  // next segment, or up to kCount for the last segment. For example, segments starting at 200 and
  // 400 give 200 to 399 for the first of them.
  const auto numbersOf = [](const std::vector<fs::path>& segments, size_t i) {
    const uint64_t end = i + 1 < segments.size() ? FirstOf(segments[i + 1]) : kCount;
    std::vector<uint64_t> out;
    for (uint64_t n = FirstOf(segments[i]); n < end; ++n) out.push_back(n);
    return out;
  };
  const Case cases[] = {
      {"last segment emptied",
       [&](const fs::path&, const std::vector<fs::path>& seg) {
         WriteFile(seg.back(), "");
         return numbersOf(seg, seg.size() - 1);
       }},
      {"last segment holds only its magic",
       [&](const fs::path&, const std::vector<fs::path>& seg) {
         WriteFile(seg.back(), kSpoolMagic);
         return numbersOf(seg, seg.size() - 1);
       }},
      {"first record of the last segment torn",
       [&](const fs::path&, const std::vector<fs::path>& seg) {
         // Keeps the magic and 5 bytes, so the first frame is torn. The case expects every message
         // of the last segment to be lost, not just the torn one.
         WriteFile(seg.back(), ReadBytes(seg.back()).substr(0, kSpoolMagic.size() + 5));
         return numbersOf(seg, seg.size() - 1);
       }},
      {"one byte changed in a middle record",
       [&](const fs::path&, const std::vector<fs::path>& seg) {
         std::string bytes = ReadBytes(seg[1]);
         // Flips one payload bit of frame 10 in seg[1]. Only that message is expected lost, so the
         // reader must pick up again at frame 11.
         bytes[PayloadOffset(bytes, 10) + 3] ^= 0x20;
         WriteFile(seg[1], bytes);
         return std::vector<uint64_t>{FirstOf(seg[1]) + 10};
       }},
      {"length of a middle record changed",
       [&](const fs::path&, const std::vector<fs::path>& seg) {
         std::string bytes = ReadBytes(seg[2]);
         // Flips the low bit of the frame header's first byte, which this case treats as changing
         // frame 7's length. Only message 7 of the segment is expected lost.
         bytes[PayloadOffset(bytes, 7) - kSpoolFrameHeaderBytes] ^= 0x01;
         WriteFile(seg[2], bytes);
         return std::vector<uint64_t>{FirstOf(seg[2]) + 7};
       }},
      {"length of a middle record made huge",
       [&](const fs::path&, const std::vector<fs::path>& seg) {
         std::string bytes = ReadBytes(seg[2]);
         // Writes 0x7f into byte 3 of the header, which this case treats as making the length
         // huge. The reader must not skip the rest of the segment over it.
         bytes[PayloadOffset(bytes, 7) - kSpoolFrameHeaderBytes + 3] = '\x7f';
         WriteFile(seg[2], bytes);
         return std::vector<uint64_t>{FirstOf(seg[2]) + 7};
       }},
      {"middle segment deleted",
       [&](const fs::path&, const std::vector<fs::path>& seg) {
         fs::remove(seg[1]);
         return numbersOf(seg, 1);
       }},
      {"middle segment replaced by a folder",
       [&](const fs::path&, const std::vector<fs::path>& seg) {
         fs::remove(seg[2]);
         fs::create_directory(seg[2]);
         return numbersOf(seg, 2);
       }},
      {"magic of a middle segment damaged",
       [&](const fs::path&, const std::vector<fs::path>& seg) {
         std::string bytes = ReadBytes(seg[1]);
         // A damaged magic alone costs nothing: every record behind it is expected to be read.
         bytes[0] ^= 0x01;
         WriteFile(seg[1], bytes);
         return std::vector<uint64_t>{};  // the records behind it are whole
       }},
      {"first segment deleted",
       [&](const fs::path&, const std::vector<fs::path>& seg) {
         fs::remove(seg[0]);
         return numbersOf(seg, 0);
       }},
      {"cursor far beyond the spool's numbers",
       [&](const fs::path& folder, const std::vector<fs::path>&) {
         // No message is lost, but the cursor value must be refused and quoted in a notice.
         WriteFile(folder / "cursor", "99999999999\n");
         return std::vector<uint64_t>{};
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path folder = dir / "spool";
    std::string error;
    {
      Spool spool;
      ASSERT_TRUE(spool.Open(folder.string(), kMax, &error)) << error;
      for (uint64_t i = 0; i < kCount; ++i) ASSERT_TRUE(spool.Append(Small(i)));
      spool.Close();
    }
    const auto segments = Segments(folder);
    ASSERT_GE(segments.size(), 4u);
    const std::vector<uint64_t> gone = c.damage(folder, segments);
    std::set<uint64_t> lost(gone.begin(), gone.end());
    {
      Spool spool;
      ASSERT_TRUE(spool.Open(folder.string(), kMax, &error)) << error;
      const SpoolCounts counts = spool.Counts();
      // Damaged, resumed and pending counts must together account for all 1000 messages.
      EXPECT_EQ(counts.damaged, lost.size());
      EXPECT_EQ(counts.resumed, kCount - lost.size());
      EXPECT_EQ(counts.pending, kCount - lost.size());
      const std::string notices = AllNotices(spool);
      if (!lost.empty()) {
        // The notice must state the number lost followed by " message" and the word "lost".
        EXPECT_NE(notices.find(std::to_string(lost.size()) + " message"), std::string::npos)
            << notices;
        EXPECT_NE(notices.find("lost"), std::string::npos) << notices;
      }
      if (c.cursorRefused) {
        EXPECT_NE(notices.find("99999999999"), std::string::npos) << notices;
      }
      // Every whole message, under its own number; none of the lost ones.
      const auto got = Drain(spool);
      ASSERT_EQ(got.size(), kCount - lost.size());
      uint64_t expected = 0;
      for (const auto& [index, payload] : got) {
        while (lost.count(expected) != 0) ++expected;
        ASSERT_EQ(index, expected);
        ASSERT_EQ(payload, Small(index));
        ++expected;
      }
      // Delivered, then new messages under new numbers, not delivered.
      spool.Release(spool.NextIndex());
      // After a cursor far too large is refused, numbering still goes on at or past 1000.
      EXPECT_GE(spool.NextIndex(), kCount);
      for (uint64_t i = 0; i < 100; ++i) ASSERT_TRUE(spool.Append("new " + std::to_string(i)));
      EXPECT_EQ(spool.Counts().pending, 100u);
      spool.Close();
    }
    // The start after: the 100 are there, numbered after everything given.
    Spool spool;
    ASSERT_TRUE(spool.Open(folder.string(), kMax, &error)) << error;
    // After the second restart only the 100 new messages resume, and damage already counted is not
    // counted again.
    EXPECT_EQ(spool.Counts().resumed, 100u);
    EXPECT_EQ(spool.Counts().damaged, 0u);
    const auto got = Drain(spool);
    ASSERT_EQ(got.size(), 100u);
    for (uint64_t i = 0; i < 100; ++i) {
      EXPECT_GE(got[i].first, kCount);
      EXPECT_EQ(got[i].second, "new " + std::to_string(i));
    }
  }
}

// The folder deleted while messages wait: what the open files hold is still
// handed out, new messages go to the folder made again, and at the close
// whatever the deleted files held and was not delivered is counted once.
TEST(Spool, FolderDeletedWhileRunningKeepsWhatIsOpenAndCountsWhatWasNotDelivered) {
  test::TempDir dir;
  const fs::path folder = dir / "spool";
  std::string error;
  {
    Spool spool;
    ASSERT_TRUE(spool.Open(folder.string(), 1 << 20, &error)) << error;
    for (uint64_t i = 0; i < 600; ++i) ASSERT_TRUE(spool.Append(Small(i)));
    // The first Sync writes the 600 messages. The second Sync, run after the folder is deleted,
    // must recreate the folder and leave a notice saying so.
    ASSERT_TRUE(spool.Sync());
    fs::remove_all(folder);
    ASSERT_TRUE(spool.Sync());
    EXPECT_TRUE(fs::is_directory(folder));
    const std::string notices = AllNotices(spool);
    EXPECT_NE(notices.find("was deleted: made again"), std::string::npos) << notices;
    for (uint64_t i = 600; i < 700; ++i) ASSERT_TRUE(spool.Append(Small(i)));
    // Every message is still there to be sent; 250 of them are acknowledged.
    const auto got = Drain(spool);
    ASSERT_EQ(got.size(), 700u);
    // All 700 messages are still handed out in order. The first 600 come from files the spool
    // still has open after their folder was deleted.
    for (uint64_t i = 0; i < 700; ++i) ASSERT_EQ(got[i].second, Small(i));
    spool.Release(250);
    spool.Close();
    // Release(250) leaves 250 to 599, 350 messages that lived only in deleted files. Close counts
    // them as damaged, and the 100 new ones stay pending.
    EXPECT_EQ(spool.Counts().damaged, 350u);
    EXPECT_EQ(spool.Counts().pending, 100u);
    EXPECT_NE(AllNotices(spool).find("350 messages"), std::string::npos);
  }
  // Only the new messages are kept, and the loss is not counted again.
  Spool spool;
  ASSERT_TRUE(spool.Open(folder.string(), 1 << 20, &error)) << error;
  EXPECT_EQ(spool.Counts().resumed, 100u);
  EXPECT_EQ(spool.Counts().damaged, 0u);
  const auto got = Drain(spool);
  ASSERT_EQ(got.size(), 100u);
  // The restart finds only the new messages, starting at 600, and the next append continues at
  // 700.
  EXPECT_EQ(got.front().first, 600u);
  EXPECT_EQ(got.front().second, Small(600));
  ASSERT_TRUE(spool.Append("next"));
  EXPECT_EQ(Drain(spool).at(0).first, 700u);
}

// Acknowledged segments leave the folder only after the cursor that passes
// them is on disk: a crash in between never looks like lost messages.
TEST(Spool, SegmentsAreRemovedOnlyAfterTheCursorIsSaved) {
  test::TempDir dir;
  const fs::path folder = dir / "spool";
  std::string error;
  Spool spool;
  ASSERT_TRUE(spool.Open(folder.string(), 1 << 20, &error)) << error;
  for (uint64_t i = 0; i < 600; ++i) ASSERT_TRUE(spool.Append(Small(i)));
  ASSERT_TRUE(spool.Sync());
  const auto before = Segments(folder);
  // Release alone must not remove segments from the folder; only the following Sync may do so.
  spool.Release(500);
  EXPECT_EQ(Segments(folder), before);
  ASSERT_TRUE(spool.Sync());
  EXPECT_LT(Segments(folder).size(), before.size());
  // After Sync, the cursor file holds two lines: 500, the acknowledged point, and 600, the next
  // number to be given.
  EXPECT_EQ(ReadBytes(folder / "cursor"), "500\n600\n");
}

TEST(SpoolFrame, ScanGoesOnAtTheNextWholeRecord) {
  std::string bytes;
  for (int i = 0; i < 5; ++i) AppendSpoolFrame(bytes, "record " + std::to_string(i));
  // All five records have the same length, because the text differs only in its digit. This makes
  // one fifth of the bytes exactly one frame.
  const size_t frame = bytes.size() / 5;
  const struct {
    const char* name;
    std::string data;
    uint64_t frames;
    uint64_t gaps;
    bool leading;
    bool trailing;
  } rows[] = {
      {"whole", bytes, 5, 0, false, false},
      {"first damaged", std::string(1, static_cast<char>(bytes[0] ^ 4)) + bytes.substr(1), 4, 1,
       true, false},
      {"middle damaged", bytes.substr(0, 2 * frame + 9) + "#" + bytes.substr(2 * frame + 10), 4, 1,
       false, false},
      {"garbage between", bytes.substr(0, frame) + "garbage" + bytes.substr(frame), 5, 1, false,
       false},
      {"torn end", bytes.substr(0, bytes.size() - 3), 4, 1, false, true},
      {"zeros inside damage are no resync point",
       std::string(3, 'x') + std::string(16, '\0') + bytes, 5, 1, true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row gives the whole frames the scan must still find, how many damaged stretches it
    // reports, and whether damage starts the data or ends it. Damage that is garbage between
    // frames, or zeros before them, costs no frame.
    const SpoolScan scan = ScanSpoolFrames(r.data);
    EXPECT_EQ(scan.frames, r.frames);
    EXPECT_EQ(scan.gaps, r.gaps);
    EXPECT_EQ(scan.leadingGap, r.leading);
    EXPECT_EQ(scan.trailingGap, r.trailing);
  }
}

TEST(Spool, FolderThatCannotBeUsedIsAClearError) {
  test::TempDir dir;
  std::ofstream(dir / "file") << "x";
  Spool spool;
  std::string error;
  // A path under a regular file cannot become a folder. Open returns false, and the error must
  // carry the system's "Not a directory" text.
  EXPECT_FALSE(spool.Open((dir / "file" / "spool").string(), 1 << 20, &error));
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
}

TEST(SpoolFrame, RoundTripAndDamage) {
  std::string frame;
  AppendSpoolFrame(frame, "hello");
  std::string_view payload;
  size_t n = 0;
  ASSERT_EQ(ParseSpoolFrame(frame, &payload, &n), SpoolFrameStatus::Ok);
  EXPECT_EQ(payload, "hello");
  EXPECT_EQ(n, frame.size());
  // Every prefix shorter than the whole frame must be Incomplete, not Corrupt, because more bytes
  // could still arrive.
  for (size_t cut = 0; cut < frame.size(); ++cut) {
    EXPECT_EQ(ParseSpoolFrame(std::string_view(frame).substr(0, cut), &payload, &n),
              SpoolFrameStatus::Incomplete);
  }
  std::string flipped = frame;
  flipped.back() ^= 1;
  EXPECT_EQ(ParseSpoolFrame(flipped, &payload, &n), SpoolFrameStatus::Corrupt);
  std::string huge(8, '\xff');
  // Eight 0xff bytes are reported as Corrupt rather than Incomplete, even though they are shorter
  // than a valid frame.
  EXPECT_EQ(ParseSpoolFrame(huge, &payload, &n), SpoolFrameStatus::Corrupt);
}

}  // namespace
}  // namespace fbg
