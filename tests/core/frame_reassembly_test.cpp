/*
 * Tests for AppendAndCut, which appends each read to the receive buffer, cuts frames at start
 * markers and decodes them. A marker is two 0xFF bytes in versions 1.0 and 1.1 and four in 2.0,
 * and an unknown version finds none. Bytes before the first marker are dropped, and the unfinished
 * frame waits at the buffer's start with zeros after it. The tests compare decoded counts and held
 * bytes, check that read boundaries leave the result unchanged, and check that a buffer that fills
 * with no cut is resynchronised with one status text.
 */
#include <random>

#include "tests/core/core_fixture.h"

namespace fbg::test {
namespace {

class ReassemblyTest : public CoreTest {
 protected:
  // ReceiveFill is the index of the last held byte, so the held region is ReceiveFill + 1 bytes
  // long.
  Bytes Held() { return Bytes(rb_->bytes, rb_->bytes + rb_->ReceiveFill + 1); }
  uint64_t Frames() { return T().counters.FramesDecoded.load(); }
  // Checks that every byte past the held region is zero after cutting.
  bool TailIsZero() {
    for (int i = rb_->ReceiveFill + 1; i < kReceiveBufferSize; ++i)
      if (rb_->bytes[i] != 0) return false;
    return true;
  }
};

struct CutCase {
  const char* name;
  int32_t version;
  Bytes stream;
  uint64_t frames;  // frames cut and decoded
  Bytes held;       // what waits in the buffer afterwards
};

TEST_F(ReassemblyTest, CutsFramesAtMarkersOfEitherLength) {
  const CutCase cases[] = {
      {"two frames, the second waits",
       kProtocolV11,
       {0xFF, 0xFF, 0x0A, 0x0B, 0xFF, 0xFF, 0x0C, 0x0D},
       1,
       {0xFF, 0xFF, 0x0C, 0x0D}},
      {"bytes before the first marker are discarded",
       kProtocolV11,
       {0x01, 0x02, 0x03, 0xFF, 0xFF, 0x05},
       0,
       {0xFF, 0xFF, 0x05}},
      {"four 0xFF cut a two-byte frame",
       kProtocolV10,
       {0xFF, 0xFF, 0xFF, 0xFF, 0x07},
       1,
       {0xFF, 0xFF, 0x07}},
      {"no marker keeps everything", kProtocolV11, {0x01, 0xFF, 0x02}, 0, {0x01, 0xFF, 0x02}},
      {"v2.0: three 0xFF and a data byte are no marker",
       kProtocolV20,
       {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x02},
       0,
       {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x02}},
      {"v2.0: a marker missing its fourth byte waits",
       kProtocolV20,
       {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0xFF},
       0,
       {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0xFF}},
      {"v2.0: two frames",
       kProtocolV20,
       {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
       1,
       {0xFF, 0xFF, 0xFF, 0xFF, 0x02}},
      {"unknown version recognises nothing",
       7,
       {0xFF, 0xFF, 0x01, 0xFF, 0xFF},
       0,
       {0xFF, 0xFF, 0x01, 0xFF, 0xFF}},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases share the fixture, so each starts from an empty buffer and a zero frame count.
    ResetReceiveBuffer(*rb_);
    T().counters.FramesDecoded = 0;
    T().modes.ProtocolVersion = c.version;
    Feed(c.stream);
    EXPECT_EQ(Frames(), c.frames);
    EXPECT_EQ(Held(), c.held);
    EXPECT_TRUE(TailIsZero());
  }
}

TEST_F(ReassemblyTest, AMarkerArrivingByteByByteCompletesTheFrame) {
  T().modes.ProtocolVersion = kProtocolV20;
  const Bytes frame = V2Frame({{1550000.0f}});
  Feed(frame);  // as long as its header says: taken at once
  EXPECT_EQ(Frames(), 1u);
  EXPECT_EQ(Last(0, 0), 1550000.0f);
  // Three 0xFF are not yet a version 2.0 marker, so nothing is cut.
  for (int i = 0; i < 3; ++i) Feed({0xFF});
  Feed({0xFF});  // the marker confirms the frame: not decoded twice
  EXPECT_EQ(Frames(), 1u);
  const Bytes next = V2Frame({{1551000.0f}});
  // Skips the four marker bytes already fed, which now begin the held frame.
  Feed(Bytes(next.begin() + 4, next.end()));  // the rest of the frame the marker began
  EXPECT_EQ(Frames(), 2u);
  EXPECT_EQ(Last(0, 0), 1551000.0f);
}

// Whatever way the stream is cut into reads, the same frames are decoded.
TEST_F(ReassemblyTest, ReadBoundariesDoNotMatter) {
  std::mt19937 rng(7);
  for (int32_t version : {kProtocolV10, kProtocolV11, kProtocolV20}) {
    SCOPED_TRACE(version);
    Bytes stream{0x11, 0x22};  // noise before the first marker
    for (int f = 0; f < 60; ++f) {
      // Frame f has f % 4 + 1 channels, with channel c carrying c + 1 peaks, so channel index 3
      // appears in 15 of the 60 frames.
      const int channels = 1 + f % 4;
      if (version == kProtocolV20) {
        std::vector<std::vector<float>> ch(channels);
        for (int c = 0; c < channels; ++c)
          for (int s = 0; s <= c; ++s) ch[c].push_back(1520000.0f + 1000.0f * s + f);
        stream = Concat({stream, V2Frame(ch)});
      } else {
        std::vector<std::vector<uint16_t>> ch(channels);
        for (int c = 0; c < channels; ++c)
          for (int s = 0; s <= c; ++s) ch[c].push_back(static_cast<uint16_t>(10000 + 1000 * s + f));
        stream = Concat({stream, V1Frame(ch)});
      }
    }
    // A closing marker ends the last frame, so all 60 are cut.
    stream = Concat(
        {stream, version == kProtocolV20 ? Bytes{0xFF, 0xFF, 0xFF, 0xFF} : Bytes{0xFF, 0xFF}});

    std::vector<std::vector<float>> rows;
    for (int split = 0; split < 3; ++split) {
      ClearAllTables(T());
      ResetReceiveBuffer(*rb_);
      T().modes.ProtocolVersion = version;
      T().counters.FramesDecoded = 0;
      size_t at = 0;
      while (at < stream.size()) {
        // Split 0 feeds the whole stream at once, split 1 one byte per call, split 2 random pieces
        // of 1 to 97 bytes.
        size_t n = split == 0 ? stream.size() : (split == 1 ? 1 : 1 + rng() % 97);
        n = std::min(n, stream.size() - at);
        AppendAndCut(*rb_, stream.data() + at, n, Context());
        at += n;
      }
      EXPECT_EQ(Frames(), 60u);
      // Rows from the single read are the reference the other splits must match.
      if (split == 0) {
        for (int s = 0; s < 4; ++s) rows.push_back(RowOf(SensorIndex(3, s)));
      } else {
        for (int s = 0; s < 4; ++s) EXPECT_EQ(RowOf(SensorIndex(3, s)), rows[s]);
      }
    }
    EXPECT_EQ(rows[0].size(), 15u);  // channel 4 was in every fourth frame
  }
}

TEST_F(ReassemblyTest, ALargeReadIsTakenInPiecesWithoutLosingFrames) {
  T().modes.ProtocolVersion = kProtocolV11;
  // 600 bytes of an incomplete frame wait; then a 12,800-byte read of frames.
  std::vector<uint16_t> many(297, 20000);
  Feed(V1Frame({many}));  // 5 + 1 + 594 = 600 bytes
  // 599 means all 600 bytes are held and nothing is decoded yet.
  ASSERT_EQ(rb_->ReceiveFill, 599);
  Bytes read;
  int frames = 0;
  // 21 frames of 600 bytes fill 12,600 bytes, and padding adds 200 zero bytes to reach 12,800.
  while (read.size() + 600 <= 12800) {
    read = Concat({read, V1Frame({many})});
    ++frames;
  }
  read.resize(12800, 0x00);  // the last frame is cut short by the read
  Feed(read);
  EXPECT_EQ(Frames(), static_cast<uint64_t>(frames));
  EXPECT_TRUE(sink_.StatusTexts().empty());
}

TEST_F(ReassemblyTest, AStuckBufferIsResynchronisedOnceAndDecodingGoesOn) {
  struct Case {
    const char* name;
    int32_t version;
    Bytes junk;
  };
  const Bytes noMarker(30000, 0x5A);
  Bytes oversize = V1Frame({std::vector<uint16_t>(7000, 0x1234)});  // longer than the buffer
  Bytes oversizeV2 = V2Frame({std::vector<float>(30, 1.0f)});
  oversizeV2.resize(20000, 0x01);
  const Case cases[] = {
      {"no marker at all", kProtocolV11, noMarker},
      {"a frame longer than the buffer", kProtocolV11, oversize},
      {"v2.0 frame longer than the buffer", kProtocolV20, oversizeV2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearAllTables(T());
    ResetReceiveBuffer(*rb_);
    sink_.Clear();
    T().counters.FramesDecoded = 0;
    T().modes.ProtocolVersion = c.version;
    const bool v2 = c.version == kProtocolV20;
    const Bytes good = v2 ? V2Frame({{1551000.0f}}) : V1Frame({{41000}});
    // Junk ending in a partial marker: the marker's first byte(s) arrive in the junk read.
    Bytes junk = c.junk;
    // This 0xFF is the first byte of the good frame's marker, and rest omits it, so the next frame
    // is cut only if resynchronisation kept that byte.
    junk.push_back(0xFF);
    Feed(junk);
    Bytes rest(good.begin() + 1, good.end());
    Feed(rest);
    Feed(good);
    Feed(good);
    // Exactly one text, however much junk arrived before resynchronisation.
    EXPECT_EQ(sink_.StatusTexts().size(), 1u);
    EXPECT_EQ(Frames(), 3u);  // the last one at once, by its header's length
    // The version 1.1 peak 41,000 plus the 1,510,000 base equals the version 2.0 float, so one
    // check fits every case.
    EXPECT_EQ(Last(0, 0), 1551000.0f);
    // Resynchronising counts the bytes it throws away.
    EXPECT_GT(T().counters.BytesDiscarded.load(), 0u);
    EXPECT_LE(rb_->ReceiveFill, kReceiveBufferSize - 1);
  }
}

}  // namespace
}  // namespace fbg::test
