// fbg-web's command line: the broker options as fbg-record has them, its own
// options, and what a bad one says.

#include "apps/web/web_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/web/auth_file.h"

namespace fbg::webapp {
namespace {

Result<ParseStatus> Parse(std::vector<std::string> args, WebOptions& out) {
  args.insert(args.begin(), "fbg-web");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return ParseWebOptions(static_cast<int>(argv.size()), argv.data(), out);
}

TEST(WebOptionsTest, GoodCommandLines) {
  WebOptions o;
  ASSERT_TRUE(Parse({"--mqtt", "mqtt://broker:1884"}, o));
  EXPECT_EQ(o.broker.url, "mqtt://broker:1884");
  EXPECT_EQ(o.root, "fbg");
  EXPECT_EQ(o.listenAddress, "127.0.0.1");
  EXPECT_EQ(o.listenPort, 8080);
  EXPECT_EQ(o.forgetMs, 86'400'000);
  const Result<ParseStatus> all = Parse({"--mqtt=mqtts://b",
                                         "--mqtt-user",
                                         "viewer",
                                         "--mqtt-password-file",
                                         "pw",
                                         "--mqtt-cafile",
                                         "ca.pem",
                                         "--mqtt-cert",
                                         "c.pem",
                                         "--mqtt-key",
                                         "k.pem",
                                         "--root",
                                         "plant/fbg",
                                         "--listen",
                                         "0.0.0.0:9000",
                                         "--forget",
                                         "90m",
                                         "--auth-file",
                                         "users",
                                         "--cert",
                                         "web.crt",
                                         "--key",
                                         "web.key",
                                         "--page-dir",
                                         "page"},
                                        o);
  ASSERT_TRUE(all) << all.Reason();
  EXPECT_EQ(*all, ParseStatus::Run);
  EXPECT_EQ(o.broker.user, "viewer");
  EXPECT_EQ(o.broker.passwordFile, "pw");
  EXPECT_EQ(o.broker.keyFile, "k.pem");
  EXPECT_EQ(o.root, "plant/fbg");
  EXPECT_EQ(o.listenAddress, "0.0.0.0");
  EXPECT_EQ(o.listenPort, 9000);
  EXPECT_EQ(o.forgetMs, 90 * 60'000);
  EXPECT_EQ(o.authFile, "users");
  EXPECT_EQ(o.certFile, "web.crt");
  EXPECT_EQ(*Parse({"--hash-password", "alice"}, o), ParseStatus::HashPassword);
  EXPECT_EQ(*Parse({"--help"}, o), ParseStatus::Help);
  EXPECT_EQ(*Parse({"--version"}, o), ParseStatus::Version);
}

TEST(WebOptionsTest, BadCommandLinesSayWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{}, "--mqtt URL is required"},
      {{"--mqtt", "http://b"}, "--mqtt: "},
      {{"--mqtt", "mqtt://b", "--root", "fbg/+"}, "--root: "},
      {{"--mqtt", "mqtt://b", "--root", "fbg/"}, "--root: a topic prefix without"},
      {{"--mqtt", "mqtt://b", "--listen", "8080"}, "--listen: must be an IPv4 address and a port"},
      {{"--mqtt", "mqtt://b", "--listen", "localhost:80"}, "--listen: must be"},
      {{"--mqtt", "mqtt://b", "--listen", "127.0.0.1:0"}, "--listen: must be"},
      {{"--mqtt", "mqtt://b", "--forget", "1w"},
       "--forget: must be a whole number of s, m, h or d"},
      {{"--mqtt", "mqtt://b", "--cert", "c.pem"}, "--cert and --key go together"},
      {{"--mqtt", "mqtt://b", "--mqtt-password-file", "pw"},
       "--mqtt-password-file needs --mqtt-user"},
      {{"--mqtt", "mqtt://b", "--mqtt-cert", "c.pem"}, "--mqtt-cert and --mqtt-key go together"},
      {{"--mqtt", "mqtt://b", "--mqtt-user", ""}, "--mqtt-user: the user name is empty"},
      {{"--mqtt", "mqtt://b", "--mqtt-user", "a\nb"}, "--mqtt-user: the value holds a control"},
      {{"--mqtt", "mqtt://b", "--mqtt-password", "x"},
       "a password is never taken from the command line"},
      {{"--mqtt", "mqtt://b", "--auth-file", ""}, "an option names an empty file or folder"},
      {{"--hash-password", "a:b"}, "--hash-password: give the user name"},
      {{"--mqtt", "mqtt://b", "stray"}, ""},
  };
  for (const auto& c : cases) {
    WebOptions o;
    const Result<ParseStatus> r = Parse(c.args, o);
    ASSERT_FALSE(r) << c.said;
    EXPECT_NE(r.Reason().find(c.said), std::string::npos) << r.Reason();
  }
}

TEST(WebAuthTest, HashedLinesAreAcceptedOnlyWithTheirPassword) {
  const Result<std::string> line = HashPasswordLine("alice", "pass word");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->rfind("alice:$y$", 0), 0u);
  EXPECT_EQ(*DecodeBase64("YWxpY2U6cGFzcyB3b3Jk"), "alice:pass word");
  EXPECT_EQ(*DecodeBase64("YQ=="), "a");
  EXPECT_FALSE(DecodeBase64("YQ="));
  EXPECT_FALSE(DecodeBase64("Y*=="));
  EXPECT_FALSE(DecodeBase64("YQ==YQ=="));
}

}  // namespace
}  // namespace fbg::webapp
