#include "publish/spool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "publish/spool_frame.h"
#include "tests/support/temp_dir.h"

namespace fbg {
namespace {

namespace fs = std::filesystem;

std::string Message(uint64_t i) {
  // Sizes vary so that frames straddle the reader's chunks and segment ends.
  return "message " + std::to_string(i) + " " + std::string(100 + (i * 37) % 5000, 'x');
}

// Everything the spool hands out, in order.
std::vector<std::pair<uint64_t, std::string>> Drain(Spool& spool) {
  std::vector<std::pair<uint64_t, std::string>> out;
  uint64_t index = 0;
  std::string payload;
  while (spool.Next(&index, &payload)) out.emplace_back(index, payload);
  return out;
}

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
    Drain(spool);   // handed out ...
    spool.Release(210);  // ... but only these acknowledged
    spool.Close();
  }
  EXPECT_GT(Segments(folder).size(), 1u);
  Spool spool;
  ASSERT_TRUE(spool.Open(folder, 4 << 20, &error)) << error;
  EXPECT_EQ(spool.Counts().resumed, 290u);
  ASSERT_TRUE(spool.Append(Message(500)));
  const auto got = Drain(spool);
  ASSERT_EQ(got.size(), 291u);
  for (size_t k = 0; k < got.size(); ++k) {
    ASSERT_EQ(got[k].first, 210 + k);
    ASSERT_EQ(got[k].second, Message(210 + k));
  }
  // Acknowledging everything leaves no message and at most the segment in use.
  spool.Release(spool.NextIndex());
  spool.Close();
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
    constexpr uint64_t kMax = 256 << 10;
    ASSERT_TRUE(spool.Open(folder, kMax, &error)) << error;
    constexpr uint64_t kCount = 1000;  // about 2.6 MB
    for (uint64_t i = 0; i < kCount; ++i) ASSERT_TRUE(spool.Append(Message(i)));
    const SpoolCounts c = spool.Counts();
    EXPECT_LE(c.bytes, kMax);
    EXPECT_GT(c.dropped, 0u);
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
  fs::resize_file(segments[0], size - 10);
  Spool spool;
  ASSERT_TRUE(spool.Open(folder, 64 << 20, &error)) << error;
  EXPECT_EQ(spool.Counts().resumed, 19u);
  ASSERT_TRUE(spool.Append("after the restart"));
  const auto got = Drain(spool);
  ASSERT_EQ(got.size(), 20u);
  EXPECT_EQ(got[18].second, Message(18));
  EXPECT_EQ(got[19].first, 19u);
  EXPECT_EQ(got[19].second, "after the restart");
}

// Property: whatever a crash leaves of the last segment (cut anywhere, or a
// byte changed anywhere), the spool hands out only whole messages that were
// appended, in order and numbered as appended, and goes on appending.
TEST(Spool, DamagedSegmentHandsOutOnlyIntactMessagesInOrder) {
  test::TempDir dir;
  const fs::path folder = dir / "spool";
  std::string error;
  std::vector<std::string> messages;
  for (uint64_t i = 0; i < 12; ++i) messages.push_back("m" + std::to_string(i) + std::string(i * 7, 'y'));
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
  std::vector<std::string> damaged;
  for (size_t cut = 0; cut <= original.size(); ++cut) damaged.push_back(original.substr(0, cut));
  for (size_t at = 0; at < original.size(); at += 3) {
    std::string d = original;
    d[at] = static_cast<char>(d[at] ^ 0x5A);
    damaged.push_back(d);
  }
  for (const std::string& bytes : damaged) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(segment, std::ios::binary) << bytes;
    Spool spool;
    ASSERT_TRUE(spool.Open(folder.string(), 64 << 20, &error)) << error;
    const auto got = Drain(spool);
    ASSERT_LE(got.size(), messages.size());
    for (size_t k = 0; k < got.size(); ++k) {
      ASSERT_EQ(got[k].first, k);
      ASSERT_EQ(got[k].second, messages[k]) << "size " << bytes.size();
    }
    ASSERT_TRUE(spool.Append("next"));
    const auto after = Drain(spool);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].first, got.size());
    EXPECT_EQ(after[0].second, "next");
  }
}

TEST(Spool, FolderThatCannotBeUsedIsAClearError) {
  test::TempDir dir;
  std::ofstream(dir / "file") << "x";
  Spool spool;
  std::string error;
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
  for (size_t cut = 0; cut < frame.size(); ++cut) {
    EXPECT_EQ(ParseSpoolFrame(std::string_view(frame).substr(0, cut), &payload, &n),
              SpoolFrameStatus::Incomplete);
  }
  std::string flipped = frame;
  flipped.back() ^= 1;
  EXPECT_EQ(ParseSpoolFrame(flipped, &payload, &n), SpoolFrameStatus::Corrupt);
  std::string huge(8, '\xff');
  EXPECT_EQ(ParseSpoolFrame(huge, &payload, &n), SpoolFrameStatus::Corrupt);
}

}  // namespace
}  // namespace fbg
