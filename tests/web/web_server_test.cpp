// fbg-web end to end: a real mosquitto on a free loopback port, two
// fbg-record instances fed by fbg-sim publishing under fbg/site-a and
// fbg/site-b, fbg-web, and HTTP and WebSocket clients in the test.

#include <gtest/gtest.h>
#include <mosquitto.h>
#include <openssl/ssl.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/recording/child_process.h"
#include "tests/support/free_udp_port.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/temp_dir.h"
#include "tests/web/web_clients.h"

namespace fbg::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kRecordPath = FBG_RECORD_PATH;
constexpr const char* kSimPath = FBG_SIM_PATH;
constexpr const char* kWebPath = FBG_WEB_PATH;

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The number after "key": in text from position at on (-1 if none).
long long NumberAfter(const std::string& text, const std::string& key, size_t at = 0) {
  const size_t k = text.find("\"" + key + "\":", at);
  if (k == std::string::npos) return -1;
  return std::atoll(text.c_str() + k + key.size() + 3);
}

// Polls until check(body of GET path) holds; the last body.
template <typename Check>
std::string WaitForBody(int port, const std::string& path, Check check,
                        std::chrono::milliseconds timeout, bool* held) {
  const auto until = Clock::now() + timeout;
  std::string body;
  for (;;) {
    body = HttpGet(port, path).body;
    if (check(body)) {
      *held = true;
      return body;
    }
    if (Clock::now() > until) {
      *held = false;
      return body;
    }
    std::this_thread::sleep_for(100ms);
  }
}

// A station: fbg-sim sending to fbg-record publishing under fbg/NAME.
struct SimulatedStation {
  SimulatedStation(const std::string& name, const std::string& brokerUrl,
                   const std::filesystem::path& dir, const std::string& configIni,
                   const std::vector<std::string>& simExtra) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "config.ini", std::ios::binary) << configIni;
    const int port = FreeUdpPort();
    recorder = std::make_unique<ChildProcess>(
        kRecordPath,
        std::vector<std::string>{"--udp", std::to_string(port), "--protocol", "v1.1", "--match",
                                 "order", "--rate", "10", "--mqtt", brokerUrl, "--mqtt-topic",
                                 "fbg/" + name},
        dir.string(), (dir / "record.txt").string());
    std::vector<std::string> simArgs = {"--udp",         "127.0.0.1:" + std::to_string(port),
                                        "--protocol",    "v1.1",
                                        "--channels",    "2",
                                        "--sensors",     "3",
                                        "--wavelengths", "1520000,1530000,1540000",
                                        "--rate",        "100"};
    simArgs.insert(simArgs.end(), simExtra.begin(), simExtra.end());
    sim =
        std::make_unique<ChildProcess>(kSimPath, simArgs, dir.string(), (dir / "sim.txt").string());
  }
  std::unique_ptr<ChildProcess> recorder;
  std::unique_ptr<ChildProcess> sim;
};

class WebServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!MosquittoInstalled()) return;
    shared_ = new Shared;
    ASSERT_TRUE(shared_->broker.Start());
    const auto dir = shared_->dir.path();
    // Sensor 2 of channel 1 of site-a sits at 1,530,000 pm with a HI limit
    // 1,000 pm above; it jumps 2,000 pm up 3 s after the start and stays.
    shared_->a = std::make_unique<SimulatedStation>(
        "site-a", shared_->broker.Url(), dir / "a",
        "[ALARMHI]\r\nCH1_S2=1531000\r\n[ALARMQTY]\r\nCH1_S2=1\r\n",
        std::vector<std::string>{"--jump", "1:2:300:2000"});
    shared_->b = std::make_unique<SimulatedStation>("site-b", shared_->broker.Url(), dir / "b", "",
                                                    std::vector<std::string>{});
    shared_->webPort = FreeTcpPort();
    shared_->web = StartWeb(shared_->webPort, {}, dir / "web.txt");
    ASSERT_TRUE(shared_->web) << ReadFile(dir / "web.txt");
  }
  static void TearDownTestSuite() {
    if (shared_ != nullptr && shared_->web) {
      // A clean stop: every client feed and the broker's thread joined (a
      // sanitizer's report would make the exit status non-zero).
      shared_->web->Signal(SIGTERM);
      const std::optional<int> code = shared_->web->Wait(20s);
      EXPECT_EQ(code, std::optional<int>(0)) << ReadFile(shared_->dir / "web.txt");
    }
    delete shared_;
    shared_ = nullptr;
  }
  void SetUp() override {
    if (!MosquittoInstalled()) GTEST_SKIP() << "mosquitto is not installed";
  }

  static std::unique_ptr<ChildProcess> StartWeb(int port, std::vector<std::string> extra,
                                                const std::filesystem::path& errPath) {
    std::vector<std::string> args = {"--mqtt", shared_->broker.Url(), "--listen",
                                     "127.0.0.1:" + std::to_string(port)};
    args.insert(args.end(), extra.begin(), extra.end());
    auto web = std::make_unique<ChildProcess>(kWebPath, args, shared_->dir.path().string(),
                                              errPath.string());
    // Its own line says it serves: a port that merely accepts might be
    // another program's that took the same free port first.
    for (auto until = Clock::now() + 20s; Clock::now() < until; std::this_thread::sleep_for(20ms)) {
      if (ReadFile(errPath).find("fbg-web: serving ") != std::string::npos &&
          TcpPortAccepts(port)) {
        return web;
      }
      if (web->Wait(0ms)) return nullptr;  // ended: the reason is in errPath
    }
    return nullptr;
  }

  struct Shared {
    MosquittoBroker broker;
    TempDir dir;
    std::unique_ptr<SimulatedStation> a, b;
    int webPort = 0;
    std::unique_ptr<ChildProcess> web;
  };
  static Shared* shared_;
};

WebServerTest::Shared* WebServerTest::shared_ = nullptr;

bool BothOnline(const std::string& body) {
  return body.find(R"({"name":"site-a","online":true)") != std::string::npos &&
         body.find(R"({"name":"site-b","online":true)") != std::string::npos &&
         NumberAfter(body, "lastData", body.find("site-a")) > 0 &&
         NumberAfter(body, "lastData", body.find("site-b")) > 0;
}

TEST_F(WebServerTest, BothStationsAreListedWithValuesThatChange) {
  const int port = shared_->webPort;
  bool held = false;
  const std::string first = WaitForBody(port, "/api/stations", BothOnline, 30s, &held);
  ASSERT_TRUE(held) << first << ReadFile(shared_->dir / "a/record.txt");
  const HttpAnswer list = HttpGet(port, "/api/stations");
  EXPECT_EQ(list.status, 200);
  EXPECT_NE(list.headers.find("Content-Type: application/json; charset=utf-8"), std::string::npos);
  EXPECT_NE(list.headers.find("Cache-Control: no-store"), std::string::npos);
  EXPECT_NE(list.body.find(R"("format":"json","alarms":)"), std::string::npos) << list.body;
  EXPECT_LT(list.body.find("site-a"), list.body.find("site-b"));

  const std::string before = HttpGet(port, "/api/stations/site-b").body;
  std::this_thread::sleep_for(1500ms);
  const std::string after = HttpGet(port, "/api/stations/site-b").body;
  EXPECT_GT(NumberAfter(after, "lastData"), NumberAfter(before, "lastData"));
  EXPECT_GT(NumberAfter(after, "time", after.find("\"sensors\"")),
            NumberAfter(before, "time", before.find("\"sensors\"")));
  EXPECT_NE(after.find(R"("channels":[{"ch":1,"sensors":3},{"ch":2,"sensors":3}])"),
            std::string::npos)
      << after;
  EXPECT_EQ(Count(after, R"("wl":15)"), 6u) << after;

  const HttpAnswer trend = HttpGet(port, "/api/stations/site-b/trend?ch=2&s=3");
  EXPECT_EQ(trend.status, 200);
  EXPECT_EQ(trend.body.rfind(R"({"ch":2,"s":3,"slow":[[)", 0), 0u) << trend.body;
  EXPECT_GE(Count(trend.body.substr(trend.body.find("\"fast\"")), ",15"), 10u);

  EXPECT_EQ(HttpGet(port, "/api/stations/nobody").status, 404);
  EXPECT_EQ(HttpGet(port, "/api/stations/nobody").body, R"({"error":"no such station"})");
  EXPECT_EQ(HttpGet(port, "/nothing-here").status, 404);
  EXPECT_EQ(HttpGet(port, "/js/../../../etc/passwd").status, 404);
  EXPECT_EQ(HttpGet(port, "/js/%2e%2e/%2e%2e/etc/passwd").status, 404);
  EXPECT_EQ(HttpRequest(port, "POST /api/stations HTTP/1.1\r\nContent-Length: 0").status, 405);
  EXPECT_EQ(HttpRequest(port, "DELETE /api/stations/site-a HTTP/1.1").status, 405);
  const HttpAnswer page = HttpGet(port, "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.headers.find("text/html"), std::string::npos);
}

TEST_F(WebServerTest, AJumpRaisesAnAlarmShownAsEventAndActiveLevel) {
  bool held = false;
  const std::string detail = WaitForBody(
      shared_->webPort, "/api/stations/site-a",
      [](const std::string& body) {
        return body.find(R"("active":[{"ch":1,"s":2,"level":"HI","since":)") != std::string::npos;
      },
      30s, &held);
  ASSERT_TRUE(held) << detail << ReadFile(shared_->dir / "a/record.txt");
  EXPECT_NE(detail.find(R"("ch":1,"s":2,"level":"HI","state":"raised","value":153)"),
            std::string::npos)
      << detail;
  EXPECT_NE(detail.find(R"("limit":1531000})"), std::string::npos);
  const size_t sensor = detail.find(R"({"ch":1,"s":2,"wl":)");
  ASSERT_NE(sensor, std::string::npos);
  EXPECT_EQ(detail.find(R"("level":"HI")", sensor), detail.find(R"("level":)", sensor));
  EXPECT_NE(
      HttpGet(shared_->webPort, "/api/stations").body.find(R"("name":"site-a","online":true)"),
      std::string::npos);
  EXPECT_NE(HttpGet(shared_->webPort, "/api/stations").body.find(R"("alarms":1,)"),
            std::string::npos);
}

TEST_F(WebServerTest, TheWebSocketSendsASnapshotThenPacedChangesAndTheWatchedStation) {
  bool held = false;
  WaitForBody(shared_->webPort, "/api/stations", BothOnline, 30s, &held);
  ASSERT_TRUE(held);
  WebSocketClient ws;
  ASSERT_TRUE(ws.Connect(shared_->webPort));
  ASSERT_TRUE(ws.WaitFor(R"("type":"snapshot")", 5s));
  std::this_thread::sleep_for(2s);
  std::vector<WebSocketClient::Message> messages = ws.Messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[0].text.rfind(R"({"type":"snapshot","now":)", 0), 0u) << messages[0].text;
  EXPECT_NE(messages[0].text.find(R"("name":"site-a")"), std::string::npos);
  EXPECT_NE(messages[0].text.find(R"("name":"site-b")"), std::string::npos);
  // Both stations publish 10 times a second; the client is sent at most 10
  // updates a second, each with what changed.
  size_t updates = 0;
  for (size_t i = 1; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].text.rfind(R"({"type":"stations","now":)", 0), 0u) << messages[i].text;
    EXPECT_NE(messages[i].text.find(R"("changed":[{"name":)"), std::string::npos);
    ++updates;
  }
  EXPECT_GE(updates, 5u);
  EXPECT_LE(updates, 22u);

  ASSERT_TRUE(ws.Send(R"({"watch":"site-b","trend":[[1,1],[2,3]]})"));
  EXPECT_TRUE(ws.WaitFor(R"({"type":"station","now":)", 5s));
  EXPECT_TRUE(ws.WaitFor(R"("station":{"name":"site-b","online":true)", 5s));
  EXPECT_TRUE(ws.WaitFor(R"({"type":"trend","station":"site-b","ch":1,"s":1,"points":[[)", 5s));
  EXPECT_TRUE(ws.WaitFor(R"({"type":"trend","station":"site-b","ch":2,"s":3,"points":[[)", 5s));
  // Requests only choose what is sent: nothing else is taken.
  ASSERT_TRUE(ws.Send(R"({"set":"site-b","status":"offline"})"));
  ASSERT_TRUE(ws.Send("not json at all"));
  std::this_thread::sleep_for(300ms);
  EXPECT_NE(
      HttpGet(shared_->webPort, "/api/stations").body.find(R"("name":"site-b","online":true)"),
      std::string::npos);
}

TEST_F(WebServerTest, HostileMessagesAndTenThousandStationsNeverBreakTheServer) {
  // fbg-web is subscribed once it shows what the recorders publish.
  bool subscribed = false;
  WaitForBody(shared_->webPort, "/api/stations", BothOnline, 30s, &subscribed);
  ASSERT_TRUE(subscribed);
  struct mosquitto* m = mosquitto_new(nullptr, true, nullptr);
  ASSERT_EQ(mosquitto_connect(m, "127.0.0.1", shared_->broker.port(), 30), MOSQ_ERR_SUCCESS);
  ASSERT_EQ(mosquitto_loop_start(m), MOSQ_ERR_SUCCESS);
  const auto publish = [m](const std::string& topic, const std::string& payload) {
    return mosquitto_publish(m, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, false) == MOSQ_ERR_SUCCESS;
  };
  const std::string markup = "<img src=x onerror=alert(1)>";
  EXPECT_TRUE(publish("fbg/" + markup + "/status", "online"));
  EXPECT_TRUE(publish("fbg/junk/readings", "this is not json"));
  EXPECT_TRUE(publish("fbg/site-a/readings", std::string(200000, '[')));
  EXPECT_TRUE(publish("fbg/site-a/sensors", "{\"channels\":[{\"ch\":99}]}"));
  EXPECT_TRUE(publish("fbg/site-a/alarm-state", "\x01\x02\xff"));
  for (int i = 0; i < 10000; ++i) {
    ASSERT_TRUE(publish("fbg/many-" + std::to_string(i) + "/status", "online"));
  }
  bool held = false;
  const std::string list = WaitForBody(
      shared_->webPort, "/api/stations",
      [](const std::string& body) { return body.find("\"many-9999\"") != std::string::npos; }, 60s,
      &held);
  mosquitto_disconnect(m);
  mosquitto_loop_stop(m, false);
  mosquitto_destroy(m);
  ASSERT_TRUE(held) << list.substr(0, 500);
  EXPECT_GE(Count(list, "{\"name\":"), 10003u) << list.substr(0, 300);
  EXPECT_EQ(list.find("<img"), std::string::npos);
  EXPECT_NE(list.find(R"("name":"\u003cimg src=x onerror=alert(1)\u003e")"), std::string::npos);
  EXPECT_EQ(list.find("\"junk\""), std::string::npos);
  // site-a goes on as before.
  EXPECT_NE(list.find(R"("name":"site-a","online":true)"), std::string::npos);
  EXPECT_NE(HttpGet(shared_->webPort, "/api/stations/site-a")
                .body.find(R"("channels":[{"ch":1,"sensors":3},{"ch":2,"sensors":3}])"),
            std::string::npos);
  const HttpAnswer named =
      HttpGet(shared_->webPort, "/api/stations/%3Cimg%20src=x%20onerror=alert(1)%3E");
  EXPECT_EQ(named.status, 200);
  EXPECT_EQ(named.body.find('<'), std::string::npos);

  WebSocketClient ws;
  ASSERT_TRUE(ws.Connect(shared_->webPort));
  EXPECT_TRUE(ws.WaitFor("\"many-9999\"", 10s));
  EXPECT_TRUE(shared_->web->Wait(0ms) == std::nullopt) << "fbg-web ended";
}

TEST_F(WebServerTest, AStationWhoseRecorderDiesIsOfflineWithinFiveSeconds) {
  // A station of its own, so that the others' tests keep theirs.
  SimulatedStation c("site-c", shared_->broker.Url(), shared_->dir / "c", "", {});
  bool held = false;
  WaitForBody(
      shared_->webPort, "/api/stations/site-c",
      [](const std::string& body) {
        return body.find(R"({"name":"site-c","online":true)") != std::string::npos &&
               NumberAfter(body, "lastData") > 0;
      },
      30s, &held);
  ASSERT_TRUE(held) << ReadFile(shared_->dir / "c/record.txt");
  // Killed: no goodbye, the broker publishes its last will.
  c.recorder->Signal(SIGKILL);
  const auto killed = Clock::now();
  const std::string detail = WaitForBody(
      shared_->webPort, "/api/stations/site-c",
      [](const std::string& body) {
        return body.find(R"({"name":"site-c","online":false)") != std::string::npos;
      },
      5s, &held);
  EXPECT_TRUE(held) << detail.substr(0, 1000);
  EXPECT_LT(Clock::now() - killed, 5s);
  // The others go on.
  WaitForBody(
      shared_->webPort, "/api/stations",
      [](const std::string& body) {
        return body.find(R"({"name":"site-a","online":true)") != std::string::npos;
      },
      30s, &held);
  EXPECT_TRUE(held);
}

TEST_F(WebServerTest, BasicAuthenticationRefusesAndAccepts) {
  const auto dir = shared_->dir.path();
  const int hashed = RunProgram({"sh", "-c",
                                 "echo 's3cret word' | " + std::string(kWebPath) +
                                     " --hash-password alice > " + (dir / "users").string()});
  ASSERT_EQ(hashed, 0);
  const std::string line = ReadFile(dir / "users");
  EXPECT_EQ(line.rfind("alice:$y$", 0), 0u) << line;
  const int port = FreeTcpPort();
  auto web = StartWeb(port, {"--auth-file", (dir / "users").string()}, dir / "web-auth.txt");
  ASSERT_TRUE(web) << ReadFile(dir / "web-auth.txt");
  const struct {
    const char* header;
    int status;
  } cases[] = {
      {"", 401},
      {"Authorization: Basic YWxpY2U6d3Jvbmc=", 401},      // alice:wrong
      {"Authorization: Basic Ym9iOnMzY3JldCB3b3Jk", 401},  // bob:s3cret word
      {"Authorization: Basic not-base64!", 401},
      {"Authorization: Basic YWxpY2U6czNjcmV0IHdvcmQ=", 200},  // alice:s3cret word
      {"Authorization: Basic YWxpY2U6czNjcmV0IHdvcmQ=", 200},  // again, remembered
  };
  for (const auto& c : cases) {
    const HttpAnswer a = HttpGet(port, "/api/stations", c.header);
    EXPECT_EQ(a.status, c.status) << c.header << "\n" << a.headers;
    if (c.status == 401) {
      EXPECT_NE(a.headers.find("WWW-Authenticate: Basic realm=\"fbg-web\""), std::string::npos);
    }
  }
  const std::string upgrade =
      "GET /ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13";
  const HttpAnswer refused = HttpRequest(port, upgrade, 5s);
  EXPECT_EQ(refused.status, 401) << refused.headers;
  EXPECT_EQ(
      HttpRequest(port, upgrade + "\r\nAuthorization: Basic YWxpY2U6czNjcmV0IHdvcmQ=", 3s).status,
      101);
  EXPECT_EQ(HttpGet(port, "/").status, 401);
  web->Signal(SIGTERM);
  EXPECT_EQ(web->Wait(20s), std::optional<int>(0)) << ReadFile(dir / "web-auth.txt");
}

TEST_F(WebServerTest, ThePageAndTheChartLibraryAreServedPathChecked) {
  const auto page = shared_->dir / "page";
  std::filesystem::create_directories(page / "lib");
  std::ofstream(page / "index.html") << "<!DOCTYPE html><title>stations</title>";
  std::ofstream(page / "app.js") << "console.log(1);";
  std::ofstream(page / "lib" / "style.css") << "body{}";
  std::ofstream(page / ".hidden") << "secret";
  std::ofstream(shared_->dir / "outside.txt") << "outside";
  const int port = FreeTcpPort();
  auto web = StartWeb(port, {"--page-dir", page.string()}, shared_->dir / "web-page.txt");
  ASSERT_TRUE(web) << ReadFile(shared_->dir / "web-page.txt");
  const HttpAnswer index = HttpGet(port, "/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.body, "<!DOCTYPE html><title>stations</title>");
  EXPECT_NE(index.headers.find("Content-Type: text/html"), std::string::npos);
  const HttpAnswer app = HttpGet(port, "/app.js");
  EXPECT_EQ(app.status, 200);
  EXPECT_EQ(app.body, "console.log(1);");
  EXPECT_NE(app.headers.find("javascript"), std::string::npos) << app.headers;
  EXPECT_EQ(HttpGet(port, "/lib/style.css").body, "body{}");
  for (const char* path :
       {"/.hidden", "/../outside.txt", "/%2e%2e/outside.txt", "/lib/../../outside.txt",
        "/lib//style.css", "/nothing.js", "/js/../../../etc/passwd",
        "/js/%2e%2e/%2e%2e/%2e%2e/etc/passwd", "/js/"}) {
    const HttpAnswer a = HttpGet(port, path);
    EXPECT_EQ(a.status, 404) << path;
    EXPECT_EQ(a.body.find("secret"), std::string::npos);
    EXPECT_EQ(a.body.find("outside"), std::string::npos);
  }
  // Debian's chart library, where it is installed.
  const std::filesystem::path chart = "/usr/share/javascript/dygraphs/dygraph.min.js";
  if (std::filesystem::exists(chart)) {
    const HttpAnswer js = HttpGet(port, "/js/dygraphs/dygraph.min.js");
    EXPECT_EQ(js.status, 200);
    EXPECT_EQ(js.body, ReadFile(chart));
  }
  web->Signal(SIGTERM);
  EXPECT_EQ(web->Wait(20s), std::optional<int>(0));
}

// GET over TLS, the server's certificate checked against caFile; the whole
// answer, or "" when the connection or the check failed.
std::string HttpsGet(int port, const std::string& path, const std::string& caFile) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    SSL_set1_host(ssl, "127.0.0.1");
    if (SSL_connect(ssl) == 1) {
      const std::string request =
          "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
      SSL_write(ssl, request.data(), static_cast<int>(request.size()));
      char buffer[16384];
      for (int n; (n = SSL_read(ssl, buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
    }
    SSL_free(ssl);
  }
  ::close(fd);
  SSL_CTX_free(ctx);
  return answer;
}

TEST_F(WebServerTest, HttpsServesTheSameWithTheGivenCertificate) {
  // Certificates made by the broker helper (its CA, and a certificate for
  // 127.0.0.1 signed by it); that broker is never started.
  BrokerOptions tlsOptions;
  tlsOptions.tls = true;
  MosquittoBroker certificates(tlsOptions);
  const auto dir = certificates.dir();
  const int port = FreeTcpPort();
  auto web = StartWeb(
      port, {"--cert", (dir / "server.crt").string(), "--key", (dir / "server.key").string()},
      shared_->dir / "web-tls.txt");
  ASSERT_TRUE(web) << ReadFile(shared_->dir / "web-tls.txt");
  // Just started, it has the retained messages a moment later.
  std::string list;
  for (auto until = Clock::now() + 10s; Clock::now() < until; std::this_thread::sleep_for(100ms)) {
    list = HttpsGet(port, "/api/stations", certificates.CaFile().string());
    if (list.find(R"({"name":"site-a",)") != std::string::npos) break;
  }
  EXPECT_EQ(list.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << list.substr(0, 200);
  EXPECT_NE(list.find(R"({"name":"site-a",)"), std::string::npos) << list;
  std::string detail;
  for (auto until = Clock::now() + 10s; Clock::now() < until; std::this_thread::sleep_for(100ms)) {
    detail = HttpsGet(port, "/api/stations/site-a", certificates.CaFile().string());
    if (detail.rfind("HTTP/1.1 200", 0) == 0) break;
  }
  EXPECT_EQ(detail.rfind("HTTP/1.1 200", 0), 0u) << detail.substr(0, 300);
  EXPECT_NE(detail.find(R"({"name":"site-a","online":true,)"), std::string::npos);
  // Plain HTTP on the TLS port gets nothing.
  EXPECT_EQ(HttpGet(port, "/api/stations").status, 0);
  web->Signal(SIGTERM);
  EXPECT_EQ(web->Wait(20s), std::optional<int>(0)) << ReadFile(shared_->dir / "web-tls.txt");

  // A key that is not the certificate's stops the start with the reason.
  ChildProcess wrong(
      kWebPath,
      {"--mqtt", shared_->broker.Url(), "--listen", "127.0.0.1:" + std::to_string(port), "--cert",
       (dir / "server.crt").string(), "--key", (dir / "ca.key").string()},
      shared_->dir.path().string(), (shared_->dir / "web-wrong.txt").string());
  EXPECT_EQ(wrong.Wait(20s), std::optional<int>(1));
  EXPECT_NE(ReadFile(shared_->dir / "web-wrong.txt").find("--key: " + (dir / "ca.key").string()),
            std::string::npos)
      << ReadFile(shared_->dir / "web-wrong.txt");
}

}  // namespace
}  // namespace fbg::test
