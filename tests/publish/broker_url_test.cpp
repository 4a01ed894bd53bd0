/*
 * A table test of broker URL parsing: each accepted row must give the expected TLS flag, host and
 * port, and each refused row must carry a reason that is not empty.
 */
#include "publish/broker_url.h"

#include <gtest/gtest.h>

namespace fbg {
namespace {

TEST(BrokerUrl, Table) {
  struct Row {
    const char* text;
    bool ok;
    bool tls;
    const char* host;
    int port;
  };
  // The defaults these rows show: mqtt gives port 1883 and mqtts gives 8883, and an IPv6 host
  // needs brackets, which are stripped from the host.
  const Row rows[] = {
      {"mqtt://broker", true, false, "broker", 1883},
      {"mqtt://127.0.0.1:1884", true, false, "127.0.0.1", 1884},
      {"mqtts://broker.example", true, true, "broker.example", 8883},
      {"mqtts://h:9000/", true, true, "h", 9000},
      {"mqtt://[::1]:1885", true, false, "::1", 1885},
      {"mqtt://[::1]", true, false, "::1", 1883},
      {"tcp://broker", false, false, "", 0},
      {"broker:1883", false, false, "", 0},
      {"mqtt://", false, false, "", 0},
      {"mqtt://:1883", false, false, "", 0},
      {"mqtt://h:", false, false, "", 0},
      {"mqtt://h:0", false, false, "", 0},
      {"mqtt://h:65536", false, false, "", 0},
      {"mqtt://h:12x", false, false, "", 0},
      {"mqtt://::1", false, false, "", 0},
      {"mqtt://[::1", false, false, "", 0},
      {"mqtt://user:pw@h", false, false, "", 0},
      {"mqtt://h/topic", false, false, "", 0},
      // A line break in the host would split every line that names it.
      {"mqtt://bro\nker:1883", false, false, "", 0},
      {"mqtt://broker\r", false, false, "", 0},
      {"mqtt://h\t:1883", false, false, "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const Result<BrokerUrl> url = ParseBrokerUrl(row.text);
    // The reason is printed only on failure, to explain a refusal that was not expected.
    ASSERT_EQ(url.Ok(), row.ok) << (url ? "" : url.Reason());
    if (!row.ok) {
      EXPECT_FALSE(url.Reason().empty());
      continue;
    }
    EXPECT_EQ(url->tls, row.tls);
    EXPECT_EQ(url->host, row.host);
    EXPECT_EQ(url->port, row.port);
  }
}

}  // namespace
}  // namespace fbg
