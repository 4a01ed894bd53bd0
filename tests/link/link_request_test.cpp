/*
 * Table tests for reading the link settings typed into the window: UDP port text, serial paths,
 * IPv4 filter addresses, the serial port list and the Modbus group toggle.
 */
#include "link/link_request.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <optional>

#include "link/modbus_group.h"
#include "link/serial_port_list.h"

namespace fbg {
namespace {

// The rows fix the conversion. Leading spaces and a sign are accepted, and digits are read up to
// the first non-digit ("7070abc" gives 7070). Fractions are truncated and an exponent counts
// ("1e3" gives 1000). Anything that lands outside 1..65535, such as "0.9" truncating to 0, or that
// cannot be read gives no port.
TEST(ParseUdpPort, ReadsTheEditLikeTheDecimalConversion) {
  const struct {
    const char* text;
    std::optional<int32_t> port;
  } rows[] = {
      {"7070", 7070},       {"7070.9", 7070},        {"  7070", 7070},        {"+80", 80},
      {"7070abc", 7070},    {"1e3", 1000},           {"65535", 65535},        {"1", 1},
      {"", std::nullopt},   {"abc", std::nullopt},   {"0", std::nullopt},     {"0.9", std::nullopt},
      {"-1", std::nullopt}, {"65536", std::nullopt}, {"70000", std::nullopt}, {"nan", std::nullopt},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ParseUdpPort(row.text), row.port) << '"' << row.text << '"';
}

TEST(SerialPathFromText, TakesPathsAndBareNames) {
  EXPECT_EQ(SerialPathFromText("/dev/ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_EQ(SerialPathFromText("  /dev/pts/3 "), "/dev/pts/3");
  // A bare name with no slash gets "/dev/" in front of it. Surrounding spaces are trimmed, and
  // blank text stays empty.
  EXPECT_EQ(SerialPathFromText("ttyS1"), "/dev/ttyS1");
  EXPECT_EQ(SerialPathFromText(""), "");
  EXPECT_EQ(SerialPathFromText("   "), "");
}

TEST(ParseIpv4, OnlyDottedAddressesFilter) {
  EXPECT_EQ(ParseIpv4(" 192.168.0.7 "), inet_addr("192.168.0.7"));
  EXPECT_EQ(ParseIpv4(""), std::nullopt);
  EXPECT_EQ(ParseIpv4("device.local"), std::nullopt);
  EXPECT_EQ(ParseIpv4("192.168.0"), std::nullopt);
  EXPECT_EQ(ParseIpv4("::1"), std::nullopt);
}

TEST(SerialPortList, FallbackOffersBothKindsOfPort) {
  const std::vector<std::string> names = FallbackSerialPorts();
  // The fallback list holds 32 ttyS names and then 32 ttyUSB names, numbered 0 to 31 in each
  // group.
  ASSERT_EQ(names.size(), 64u);
  EXPECT_EQ(names.front(), "/dev/ttyS0");
  EXPECT_EQ(names[31], "/dev/ttyS31");
  EXPECT_EQ(names[32], "/dev/ttyUSB0");
  EXPECT_EQ(names.back(), "/dev/ttyUSB31");

  // The list starts with a stale entry. It must be gone afterwards, because every remaining entry
  // has to start with "/dev/".
  std::vector<std::string> found{"stale entry"};
  const bool any = ListSerialPorts(found);
  EXPECT_EQ(any, !found.empty());
  for (const std::string& n : found) EXPECT_EQ(n.rfind("/dev/", 0), 0u) << n;
}

TEST(ModbusGroup, SwitchingOnLocksAndReadsTheFieldsSwitchingOffUnlocks) {
  ModbusGroupState s = ToggleModbusGroup({}, true, " 502.7", true, "10.0.0.2");
  EXPECT_TRUE(s.enabled);
  EXPECT_FALSE(s.fieldsEnabled);
  EXPECT_EQ(s.port, 502);
  EXPECT_TRUE(s.importantFirst);
  EXPECT_EQ(s.address, "10.0.0.2");

  // The port text given when switching off is not read, so the 502 taken at switch-on stays.
  s = ToggleModbusGroup(s, false, "junk", false, "");
  EXPECT_FALSE(s.enabled);
  EXPECT_TRUE(s.fieldsEnabled);
  EXPECT_EQ(s.port, 502);  // kept from when it was switched on

  const std::vector<std::string> choices = ModbusAddressChoices();
  ASSERT_FALSE(choices.empty());
  EXPECT_EQ(choices.front(), "127.0.0.1");
  // No entry after the leading loopback address may repeat it or be the any-address.
  for (size_t i = 1; i < choices.size(); ++i) {
    EXPECT_NE(choices[i], "0.0.0.0");
    EXPECT_NE(choices[i], "127.0.0.1");
  }
}

}  // namespace
}  // namespace fbg
