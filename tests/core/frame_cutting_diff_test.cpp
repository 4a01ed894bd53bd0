// The cutter decodes a frame as soon as its header's length is there instead
// of waiting for the next marker. Against a model of cutting only at markers,
// random streams must give the same frames in the same order, only sooner,
// plus the last frame of the stream.

#include <random>

#include "core/frame_decoder.h"
#include "tests/core/core_fixture.h"

namespace fbg::test {
namespace {

// Cutting only between two markers, byte for byte as the station did before
// frames were taken by their header.
struct MarkerOnlyCutter {
  int markerLength;
  Bytes buffer;
  std::vector<Bytes> frames;
  std::vector<int> readOf;

  bool MarkerAt(size_t k) const {
    if (k + markerLength > buffer.size()) return false;
    for (int i = 0; i < markerLength; ++i)
      if (buffer[k + i] != 0xFF) return false;
    return true;
  }

  void Feed(const uint8_t* bytes, size_t n, int read) {
    buffer.insert(buffer.end(), bytes, bytes + n);
    size_t k = 0;
    size_t s = 0;
    while (k + 1 < buffer.size()) {
      if (!MarkerAt(k)) {
        ++k;
        continue;
      }
      s = k;
      size_t e = k + markerLength;
      while (e + 1 < buffer.size() && !MarkerAt(e)) ++e;
      if (e + 1 >= buffer.size()) break;
      frames.emplace_back(buffer.begin() + k, buffer.begin() + e);
      readOf.push_back(read);
      k = e;
    }
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(s));
  }
};

struct Recorded {
  std::vector<Bytes> frames;
  std::vector<int> readOf;
  std::vector<bool> anyLonger;  // decodes as any longer cut would (a spectrum)
  int read = 0;
};

void RecordAndDecode(const uint8_t* frame, size_t length, const DecodeContext& ctx, void* user) {
  auto* r = static_cast<Recorded*>(user);
  r->frames.emplace_back(frame, frame + length);
  r->readOf.push_back(r->read);
  const ModeFlags& m = ctx.tables.modes;
  const HeaderLength h =
      FrameLengthByHeader(frame, length, m.ProtocolVersion.load(), m.DeviceMode.load());
  r->anyLonger.push_back(h.anyLonger && h.bytes <= length);
  DecodeFrame(frame, length, ctx);  // the device mode follows the stream
}

class StreamMaker {
 public:
  StreamMaker(int32_t version, uint32_t seed) : version_(version), rng_(seed) {}

  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  uint8_t AnyByte() { return Pick(6) == 0 ? 0xFF : static_cast<uint8_t>(rng_()); }

  // A frame as a device sends it; payload bytes may form markers.
  Bytes Frame() {
    const bool v2 = version_ == kProtocolV20;
    Bytes b = v2 ? Bytes{0xFF, 0xFF, 0xFF, 0xFF, AnyByte(), AnyByte()} : Bytes{0xFF, 0xFF};
    const bool serial = !v2 && Pick(4) == 0;
    if (!v2) {
      b.push_back(serial ? 1 : static_cast<uint8_t>(Pick(3) * 2));
      b.push_back(AnyByte());
      if (serial)
        for (int i = 0; i < 4; ++i) b.push_back(AnyByte());
    }
    const uint8_t modeBits = static_cast<uint8_t>(Pick(8) == 0 ? 0x80 : (Pick(3) == 0 ? 0x40 : 0));
    const bool spectrum = modeBits == 0x40 || (modeBits == 0x80 && Pick(2) == 0);
    if (spectrum) {
      b.push_back(static_cast<uint8_t>(modeBits | Pick(33)));
      if (version_ == kProtocolV10) {
        while (b.size() < 7 || Pick(3) == 0) b.push_back(AnyByte());
        return b;
      }
      const int n = Pick(24);
      PutU16(b, static_cast<uint16_t>(n));
      for (int i = 0; i < n; ++i) PutU16(b, static_cast<uint16_t>((AnyByte() << 8) | AnyByte()));
      return b;
    }
    const int d = Pick(20) == 0 ? 33 + Pick(31) : Pick(5);
    b.push_back(static_cast<uint8_t>(modeBits | d));
    int total = 0;
    for (int c = 0; c < std::min(d, 32); ++c) {
      const int n = Pick(4);
      b.push_back(static_cast<uint8_t>(n));
      total += n;
    }
    for (int i = 0; i < total * (v2 ? 4 : 2); ++i) b.push_back(AnyByte());
    return b;
  }

  // Pieces of a stream: frames, and with hostile=true also truncated frames,
  // junk and markers on their own.
  std::vector<Bytes> Pieces(int count, bool hostile) {
    std::vector<Bytes> out;
    for (int i = 0; i < count; ++i) {
      Bytes p = Frame();
      if (hostile) {
        switch (Pick(6)) {
          case 0:
            p.resize(1 + Pick(static_cast<int>(p.size())));
            break;
          case 1:
            p = Bytes(1 + Pick(9), 0);
            for (auto& x : p) x = AnyByte();
            break;
          case 2:
            p.push_back(AnyByte());
            break;
          default:
            break;
        }
      }
      out.push_back(p);
    }
    return out;
  }

 private:
  int32_t version_;
  std::mt19937 rng_;
};

struct DiffResult {
  size_t frames = 0;
  size_t cutByHeader = 0;      // wavelength frames the marker-only cutter took longer
  size_t spectraCutShort = 0;  // spectra cut at their header's length: decode alike
  bool lastFrameExtra = false;
};

class CuttingDiffTest : public CoreTest {
 protected:
  // Feeds the pieces as reads, either one read per piece (datagrams) or in
  // random sizes, to both cutters, and checks what the new one may differ in.
  DiffResult Compare(int32_t version, const std::vector<Bytes>& pieces, bool piecewise,
                     uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Bytes> reads;
    if (piecewise) {
      reads = pieces;
    } else {
      Bytes all;
      for (const Bytes& p : pieces) all.insert(all.end(), p.begin(), p.end());
      for (size_t at = 0; at < all.size();) {
        const size_t n = std::min<size_t>(1 + rng() % 80, all.size() - at);
        reads.emplace_back(all.begin() + static_cast<long>(at),
                           all.begin() + static_cast<long>(at + n));
        at += n;
      }
    }
    ClearAllTables(T());
    ResetReceiveBuffer(*rb_);
    T().modes.ProtocolVersion = version;
    MarkerOnlyCutter old{version == kProtocolV20 ? 4 : 2, {}, {}, {}};
    Recorded now;
    for (size_t i = 0; i < reads.size(); ++i) {
      now.read = static_cast<int>(i);
      old.Feed(reads[i].data(), reads[i].size(), static_cast<int>(i));
      AppendAndCut(*rb_, reads[i].data(), reads[i].size(), Context(), RecordAndDecode, &now);
    }
    DiffResult r;
    r.frames = old.frames.size();
    EXPECT_GE(now.frames.size(), old.frames.size());
    EXPECT_LE(now.frames.size(), old.frames.size() + 1);
    r.lastFrameExtra = now.frames.size() == old.frames.size() + 1;
    for (size_t i = 0; i < std::min(old.frames.size(), now.frames.size()); ++i) {
      EXPECT_LE(now.readOf[i], old.readOf[i]) << "frame " << i;
      if (now.frames[i] == old.frames[i]) continue;
      // Only a frame taken at its header's length may differ from the longer
      // cut the next marker made: a spectrum (which decodes alike), or a
      // wavelength frame that was exactly its length when a read ended and
      // got more bytes before the next marker.
      const Bytes& a = now.frames[i];
      const Bytes& b = old.frames[i];
      EXPECT_LT(a.size(), b.size()) << "frame " << i;
      EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << "frame " << i;
      if (now.anyLonger[i]) {
        ++r.spectraCutShort;
      } else {
        ++r.cutByHeader;
      }
    }
    return r;
  }
};

TEST_F(CuttingDiffTest, DeviceStreamsGiveTheSameFramesSoonerAndTheLastOne) {
  for (int32_t version : {kProtocolV10, kProtocolV11, kProtocolV20}) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE(testing::Message() << "version " << version << " seed " << seed);
      StreamMaker maker(version, seed);
      const std::vector<Bytes> pieces = maker.Pieces(60, false);
      for (bool piecewise : {true, false}) {
        const DiffResult r = Compare(version, pieces, piecewise, seed);
        EXPECT_EQ(r.cutByHeader, 0u);
        EXPECT_GT(r.frames, 30u);
      }
    }
  }
}

TEST_F(CuttingDiffTest, HostileStreamsDifferOnlyInFramesCutAtTheirHeadersLength) {
  size_t frames = 0;
  size_t cutByHeader = 0;
  for (int32_t version : {kProtocolV10, kProtocolV11, kProtocolV20}) {
    for (uint32_t seed = 100; seed < 160; ++seed) {
      SCOPED_TRACE(testing::Message() << "version " << version << " seed " << seed);
      StreamMaker maker(version, seed);
      const std::vector<Bytes> pieces = maker.Pieces(80, true);
      for (bool piecewise : {true, false}) {
        const DiffResult r = Compare(version, pieces, piecewise, seed);
        frames += r.frames;
        cutByHeader += r.cutByHeader;
      }
    }
  }
  // Rare by construction: a read must end exactly at the header's length.
  EXPECT_LT(cutByHeader * 50, frames);
}

TEST_F(CuttingDiffTest, TheLastFrameOfABurstIsDecodedWithoutWaiting) {
  struct Case {
    const char* name;
    int32_t version;
    Bytes frame;
    bool now;  // decoded before any further byte
  };
  const Case cases[] = {
      {"v1.1 wavelength", kProtocolV11, V1Frame({{100}, {200, 300}}), true},
      {"v1.1 with serial number", kProtocolV11, V1SerialFrame(7, {{100}}), true},
      {"v2.0 wavelength", kProtocolV20, V2Frame({{1550000.0f}}), true},
      {"v1.1 spectrum", kProtocolV11, V11Spectrum(2, {30500, 30200}), true},
      {"v2.0 spectrum", kProtocolV20, V20Spectrum(0, {1, 2, 3}), true},
      {"last byte 0xFF may start a marker", kProtocolV11, V1Frame({{0xFF00}}), false},
      {"spectrum shorter than announced", kProtocolV11, V11Spectrum(0, {1}, 5), false},
      {"wavelength frame with a byte too many", kProtocolV11,
       Concat({V1Frame({{100}}), Bytes{0x00}}), false},
      {"more than 32 channels", kProtocolV11, Bytes{0xFF, 0xFF, 0, 0, 0x21, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearAllTables(T());
    ResetReceiveBuffer(*rb_);
    T().modes.ProtocolVersion = c.version;
    T().counters.FramesDecoded = 0;
    Feed(c.frame);
    EXPECT_EQ(T().counters.FramesDecoded.load(), c.now ? 1u : 0u);
    // The next marker cuts it, once, in either case.
    Feed(c.version == kProtocolV20 ? Bytes{0xFF, 0xFF, 0xFF, 0xFF} : Bytes{0xFF, 0xFF});
    EXPECT_EQ(T().counters.FramesDecoded.load(), 1u);
  }
}

}  // namespace
}  // namespace fbg::test
