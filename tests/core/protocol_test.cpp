/*
 * Checks the protocol table: each version is found by its id and by its exact name, and other
 * names and ids are refused with a fixed message. When the configured version is outside the
 * table, the frame decoder stores nothing for a v1.x frame, says nothing, and FrameLengthByHeader
 * gives no length.
 */
#include "core/protocol.h"

#include "core/frame_decoder.h"
#include "tests/core/core_fixture.h"

namespace fbg::test {
namespace {

TEST(ProtocolTable, EveryVersionIsFoundByItsIdAndByItsExactName) {
  const struct {
    ProtocolVersionId id;
    const char* name;
    int markerLength;
  } rows[] = {{kProtocolV10, "v1.0", 2}, {kProtocolV11, "v1.1", 2}, {kProtocolV20, "v2.0", 4}};
  // The rows must cover the whole table, so a version added to it fails here until it is listed.
  ASSERT_EQ(kProtocolCount, static_cast<int32_t>(std::size(rows)));
  for (const auto& row : rows) {
    const ProtocolLayout* byId = ProtocolById(row.id);
    ASSERT_NE(byId, nullptr) << row.name;
    EXPECT_EQ(byId->name, row.name);
    EXPECT_EQ(byId->markerLength, row.markerLength) << row.name;
    const Result<const ProtocolLayout*> byName = ProtocolByName(row.name);
    ASSERT_TRUE(byName) << row.name;
    EXPECT_EQ(*byName, byId);
  }
  EXPECT_EQ(ProtocolNameList(), "v1.0, v1.1 or v2.0");
  EXPECT_EQ(ProtocolById(kDefaultProtocolVersion)->name, "v1.1");
}

TEST(ProtocolTable, AnythingElseNamesNoVersion) {
  // Matching is exact: a different case, a leading or trailing space, or a missing minor number
  // all fail.
  for (const char* name : {"", "v3", "v1.2", "1.1", "V1.1", "v1.1 ", " v2.0", "v2"}) {
    const Result<const ProtocolLayout*> byName = ProtocolByName(name);
    ASSERT_FALSE(byName) << "'" << name << "'";
    EXPECT_EQ(byName.Reason(),
              "the protocol '" + std::string(name) + "' is none of v1.0, v1.1 or v2.0");
  }
  // Ids below zero, at kProtocolCount or past it give null rather than a layout.
  for (int32_t id : {-1, kProtocolCount, 7}) EXPECT_EQ(ProtocolById(id), nullptr) << id;
}

class UnknownProtocolTest : public CoreTest {};

// A frame that would decode as v1.x is no v1.x frame when the version in use
// is none of the table's: nothing is stored and nothing is said.
TEST_F(UnknownProtocolTest, TheDecoderTakesNoFrameForAVersionOutsideTheTable) {
  const Bytes frame = V1Frame({{0x0100}});
  for (int32_t version : {-1, kProtocolCount, 7}) {
    T().modes.ProtocolVersion = version;
    DecodeFrame(frame.data(), frame.size(), Context());
    EXPECT_FALSE(Present(0, 0)) << version;
    EXPECT_EQ(T().ChannelPresent[0].load(), 0) << version;
    // FrameLengthByHeader likewise reports zero bytes for such a version.
    EXPECT_EQ(FrameLengthByHeader(frame.data(), frame.size(), version, kWavelengthMode).bytes, 0u);
  }
  // No message reaches the sink for any of the refused frames.
  EXPECT_TRUE(sink_.Messages().empty());

  // Setting a listed version again shows that the same frame then decodes and stores a wavelength
  // for slot (0,0).
  T().modes.ProtocolVersion = kProtocolV11;
  DecodeFrame(frame.data(), frame.size(), Context());
  EXPECT_EQ(Last(0, 0), 1510256.0f);
}

}  // namespace
}  // namespace fbg::test
