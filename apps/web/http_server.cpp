/*
 * Serves fbg-web over civetweb: read-only JSON of the stations, the page's files, and a WebSocket
 * per client fed by a ClientFeed. Start picks the page folder and starts civetweb, behind a TLS
 * front on a loopback port when a certificate is given. It then registers the handlers with this
 * object as their data, and Answer routes each request by its path. Each WebSocket owns a
 * ClientFeed held in the connection's user data from Ready until Close, and clients_ counts
 * connections from Connect to Close.
 */
#include "apps/web/http_server.h"

#include <civetweb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <vector>

#include "apps/web/client_feed.h"
#include "web/json_cursor.h"

namespace fbg::webapp {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr std::string_view kStationsPath = "/api/stations";
constexpr std::string_view kTrendLevel = "/trend";
// Enough server threads for every WebSocket client (each holds one) and the
// requests beside them.
constexpr const char* kServerThreads = "120";
constexpr const char* kRequestTimeoutMs = "10000";

// Where the page is looked for when --page-dir is not given: beside the
// program as installed (a package installs under /usr whatever prefix the
// build was configured with), the configured install folder, then the
// source tree of a build.
constexpr const char* kPageDirs[] = {FBG_WEB_INSTALLED_PAGE_DIR, FBG_WEB_SOURCE_PAGE_DIR};
constexpr std::string_view kPageBesideProgram = "/../share/fbg-station/web";

// /proc/self/exe names the running program; /usr/bin/fbg-web gives
// /usr/bin/../share/fbg-station/web. readlink adds no NUL, so n gives the length; an empty result
// skips this candidate.
std::string PageDirBesideProgram() {
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string dir(exe, static_cast<size_t>(n));
  const size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return {};
  dir.resize(slash);
  return dir + std::string(kPageBesideProgram);
}

// Shown until the page is installed.
constexpr std::string_view kPlaceholderPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>fbg-web</title></head>"
    "<body><h1>fbg-web</h1><p>The page is not installed. The stations are at "
    "<a href=\"/api/stations\">/api/stations</a>.</p></body></html>\n";

// The log lines of civetweb during start-up: the reason mg_start failed.
std::mutex gLogMutex;
// Set by Log and read after mg_start fails; the mutex guards it for whatever thread civetweb calls
// Log on.
std::string gLastLog;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void Reply(mg_connection* conn, int status, const char* type, std::string_view body,
           const char* extraName = nullptr, const char* extraValue = nullptr) {
  const mg_request_info* info = mg_get_request_info(conn);
  // A HEAD reply gets the same headers, Content-Length included, but no body.
  const bool head = info != nullptr && std::strcmp(info->request_method, "HEAD") == 0;
  mg_response_header_start(conn, status);
  mg_response_header_add(conn, "Content-Type", type, -1);
  mg_response_header_add(conn, "Cache-Control", "no-store", -1);
  mg_response_header_add(conn, "X-Content-Type-Options", "nosniff", -1);
  if (extraName != nullptr) mg_response_header_add(conn, extraName, extraValue, -1);
  const std::string length = std::to_string(body.size());
  mg_response_header_add(conn, "Content-Length", length.c_str(), -1);
  mg_response_header_send(conn);
  if (!head) mg_write(conn, body.data(), body.size());
}

int NotFound(mg_connection* conn, std::string_view what = "not found") {
  std::string body = "{\"error\":";
  web::AppendJsonString(body, what);
  body += '}';
  Reply(conn, 404, kJsonType, body);
  return 404;
}

int SendFile(mg_connection* conn, const std::string& root, std::string_view path) {
  const std::optional<std::string> file = SafePath(root, path);
  if (!file || !IsFile(*file)) return NotFound(conn);
  // The nosniff header goes as extra header text with its CRLF; with no type given, civetweb picks
  // one from the file's name.
  mg_send_mime_file2(conn, file->c_str(), nullptr, "X-Content-Type-Options: nosniff\r\n");
  return 200;
}

// Returns 0 when the query or variable is missing or too long for the buffer, not wholly a decimal
// number, or outside 1..999; callers take 0 as absent. "ch=3x" gives 0.
int QueryNumber(const char* query, const char* name) {
  if (query == nullptr) return 0;
  char buffer[16];
  if (mg_get_var(query, std::strlen(query), name, buffer, sizeof buffer) <= 0) return 0;
  char* end = nullptr;
  const long n = std::strtol(buffer, &end, 10);
  return *end == '\0' && n > 0 && n < 1000 ? static_cast<int>(n) : 0;
}

}  // namespace

// Checks each '/'-separated level. Empty levels (from "//", or a leading or trailing '/') are
// refused, as are levels starting with '.', which covers ".." and hidden names, and any backslash
// or NUL. "css/app.css" gives root + "/css/app.css"; "css/../x" and "css/" give nullopt.
std::optional<std::string> SafePath(const std::string& root, std::string_view path) {
  if (path.empty()) return std::nullopt;
  size_t at = 0;
  // <= so that the level after the last '/' is checked too.
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view level = path.substr(at, end - at);
    if (level.empty() || level.front() == '.' || level.find('\\') != std::string_view::npos ||
        level.find('\0') != std::string_view::npos) {
      return std::nullopt;
    }
    at = end + 1;
  }
  return root + "/" + std::string(path);
}

HttpServer::HttpServer(const web::StationModel& model) : model_(model) {}

HttpServer::~HttpServer() { Stop(); }

Status HttpServer::Start(const WebOptions& options, std::optional<AuthFile> auth) {
  auth_ = std::move(auth);
  pageDir_.clear();
  // A given folder must hold index.html or Start fails. Otherwise the first candidate holding one
  // wins; if none does, pageDir_ stays empty and Answer serves the placeholder page.
  if (!options.pageDir.empty()) {
    if (!IsFile(options.pageDir + "/index.html")) {
      return Fail("--page-dir: no index.html in " + options.pageDir);
    }
    pageDir_ = options.pageDir;
  } else {
    std::vector<std::string> candidates{PageDirBesideProgram()};
    candidates.insert(candidates.end(), std::begin(kPageDirs), std::end(kPageDirs));
    for (const std::string& dir : candidates) {
      if (!dir.empty() && IsFile(dir + "/index.html")) {
        pageDir_ = dir;
        break;
      }
    }
  }
  const bool tls = !options.certFile.empty();
  // With TLS civetweb serves a port of its own on loopback, which only the
  // TLS front connects to.
  const std::string ports =
      tls ? "127.0.0.1:0" : options.listenAddress + ":" + std::to_string(options.listenPort);
  mg_init_library(0);
  const char* settings[] = {"listening_ports",
                            ports.c_str(),
                            "num_threads",
                            kServerThreads,
                            "request_timeout_ms",
                            kRequestTimeoutMs,
                            "enable_keep_alive",
                            "yes",
                            "enable_directory_listing",
                            "no",
                            nullptr};
  mg_callbacks callbacks{};
  callbacks.log_message = &HttpServer::Log;
  {
    std::lock_guard lock(gLogMutex);
    // Cleared first, so a failure reports a message from this start and not an older one; errno is
    // the fallback when civetweb logged nothing.
    gLastLog.clear();
  }
  context_ = mg_start(&callbacks, this, settings);
  if (context_ == nullptr) {
    std::lock_guard lock(gLogMutex);
    const std::string reason = gLastLog.empty() ? std::string(std::strerror(errno)) : gLastLog;
    return Fail("cannot serve on " + ports + ": " + reason);
  }
  if (tls) {
    mg_server_port inner{};
    if (mg_get_server_ports(context_, 1, &inner) != 1 || inner.port <= 0) {
      Stop();
      return Fail("cannot serve: no loopback port for the TLS front");
    }
    if (Status front = tls_.Start(options.listenAddress, options.listenPort, options.certFile,
                                  options.keyFile, static_cast<uint16_t>(inner.port));
        !front) {
      // Stop shuts civetweb down again, so a failed Start leaves nothing serving. Reasons
      // beginning with "--" already name the option and pass through unchanged.
      Stop();
      return Fail(front.Reason().starts_with("--")
                      ? front.Reason()
                      : "cannot serve on " + options.listenAddress + ":" +
                            std::to_string(options.listenPort) + ": " + front.Reason());
    }
  }
  // Handlers are set only after a successful start; with no auth file no check is registered.
  if (auth_) mg_set_auth_handler(context_, "/", &HttpServer::Authorize, this);
  mg_set_request_handler(context_, "/", &HttpServer::HandleRequest, this);
  mg_set_websocket_handler(context_, "/ws", &HttpServer::WebSocketConnect,
                           &HttpServer::WebSocketReady, &HttpServer::WebSocketData,
                           &HttpServer::WebSocketClose, this);
  return Done();
}

void HttpServer::Stop() {
  tls_.Stop();
  // context_ is nulled, so a second call, as the destructor makes after Stop, skips mg_stop.
  if (context_ == nullptr) return;
  mg_stop(context_);
  context_ = nullptr;
}

int HttpServer::Log(const mg_connection*, const char* message) {
  std::lock_guard lock(gLogMutex);
  gLastLog = message;
  return 1;  // not printed by civetweb: the reason comes back from Start
}

int HttpServer::Authorize(mg_connection* conn, void* self) {
  auto* server = static_cast<HttpServer*>(self);
  const char* header = mg_get_header(conn, "Authorization");
  // A missing header, or one Accepts refuses, gets the 401 below; returning 0 tells civetweb the
  // request is not authorized and was answered.
  if (header != nullptr && server->auth_->Accepts(header)) return 1;
  // Written whole: civetweb's response helpers refuse a WebSocket request,
  // which must be refused as plainly as any other.
  static constexpr std::string_view kBody = "{\"error\":\"authentication required\"}";
  mg_printf(conn,
            "HTTP/1.1 401 Unauthorized\r\n"
            "WWW-Authenticate: Basic realm=\"fbg-web\", charset=\"UTF-8\"\r\n"
            "Content-Type: %s\r\nCache-Control: no-store\r\nContent-Length: %zu\r\n"
            "Connection: close\r\n\r\n%.*s",
            kJsonType, kBody.size(), static_cast<int>(kBody.size()), kBody.data());
  return 0;
}

int HttpServer::HandleRequest(mg_connection* conn, void* self) {
  return static_cast<HttpServer*>(self)->Answer(conn);
}

int HttpServer::Answer(mg_connection* conn) {
  const mg_request_info* info = mg_get_request_info(conn);
  const std::string_view method = info->request_method;
  // Everything but GET and HEAD gets 405 with an Allow header.
  if (method != "GET" && method != "HEAD") {
    Reply(conn, 405, kJsonType, "{\"error\":\"read-only: GET and HEAD only\"}", "Allow",
          "GET, HEAD");
    return 405;
  }
  // The raw path is preferred when civetweb gives one, so station names and file paths are matched
  // as sent, not percent-decoded.
  const char* raw = info->local_uri_raw != nullptr ? info->local_uri_raw : info->local_uri;
  const std::string_view uri = raw != nullptr ? raw : "/";

  if (uri == kStationsPath || uri == std::string(kStationsPath) + "/") {
    Reply(conn, 200, kJsonType, model_.StationsJson(NowMs()));
    return 200;
  }
  // /api/stations/north/trend?ch=2&s=5 gives the trend of ch 2, s 5 of station "north";
  // /api/stations/north gives its detail.
  if (uri.starts_with(std::string(kStationsPath) + "/")) {
    std::string_view name = uri.substr(kStationsPath.size() + 1);
    if (name.ends_with(kTrendLevel)) {
      name.remove_suffix(kTrendLevel.size());
      const int ch = QueryNumber(info->query_string, "ch");
      const int s = QueryNumber(info->query_string, "s");
      if (ch == 0 || s == 0) {
        Reply(conn, 400, kJsonType, "{\"error\":\"give ch and s, 1-based\"}");
        return 400;
      }
      const std::optional<std::string> trend = model_.TrendJson(name, ch, s);
      if (!trend) return NotFound(conn, "no such station");
      Reply(conn, 200, kJsonType, *trend);
      return 200;
    }
    const std::optional<std::string> detail = model_.DetailJson(name);
    if (!detail) return NotFound(conn, "no such station");
    Reply(conn, 200, kJsonType, *detail);
    return 200;
  }
  if (uri.starts_with("/api/")) return NotFound(conn);
  // Files under /js/ come from kChartLibraryRoot whatever page folder is used, with the rest of
  // the path checked by SafePath.
  if (uri.starts_with("/js/")) return SendFile(conn, kChartLibraryRoot, uri.substr(4));
  if (pageDir_.empty()) {
    if (uri != "/" && uri != "/index.html") return NotFound(conn);
    Reply(conn, 200, "text/html; charset=utf-8", kPlaceholderPage);
    return 200;
  }
  // "/" maps to index.html; any other path is looked up under pageDir_ without its leading '/'.
  if (uri == "/") return SendFile(conn, pageDir_, "index.html");
  return SendFile(conn, pageDir_, uri.substr(1));
}

int HttpServer::WebSocketConnect(const mg_connection*, void* self) {
  auto* server = static_cast<HttpServer*>(self);
  std::lock_guard lock(server->clientsMutex_);
  // Returning nonzero refuses the connection before the count rises.
  if (server->clients_ >= kMaxWebSocketClients) return 1;  // refused
  ++server->clients_;
  return 0;
}

void HttpServer::WebSocketReady(mg_connection* conn, void* self) {
  auto* server = static_cast<HttpServer*>(self);
  // The feed lives in the connection's user data until WebSocketClose deletes it.
  auto* feed = new ClientFeed(server->model_, conn);
  mg_set_user_connection_data(conn, feed);
  feed->Start();
}

int HttpServer::WebSocketData(mg_connection* conn, int bits, char* data, size_t length, void*) {
  // The low four bits of the frame's first byte are the opcode. A close frame returns 0 to close
  // the connection; other non-text frames are ignored and the connection stays open.
  const int opcode = bits & 0x0F;
  if (opcode == MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE) return 0;
  if (opcode != MG_WEBSOCKET_OPCODE_TEXT) return 1;
  if (auto* feed = static_cast<ClientFeed*>(mg_get_user_connection_data(conn))) {
    feed->OnRequest(std::string_view(data, length));
  }
  return 1;
}

void HttpServer::WebSocketClose(const mg_connection* conn, void* self) {
  auto* server = static_cast<HttpServer*>(self);
  auto* feed = static_cast<ClientFeed*>(mg_get_user_connection_data(conn));
  // Joined here, before civetweb lets the connection go.
  delete feed;
  // Cleared so that a later lookup finds null instead of the deleted feed.
  mg_set_user_connection_data(conn, nullptr);
  std::lock_guard lock(server->clientsMutex_);
  // Gives back the count taken in WebSocketConnect.
  --server->clients_;
}

}  // namespace fbg::webapp
