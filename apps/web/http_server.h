#pragma once
// fbg-web's HTTP side over civetweb: the page and its files, Debian's chart
// library from /usr/share/javascript, the JSON answers of the station model
// and the WebSocket /ws (one ClientFeed per client). Only GET and HEAD;
// optional Basic authentication and TLS. civetweb runs its own threads (one
// per connection); Stop joins them all, every client feed with them.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "apps/web/auth_file.h"
#include "apps/web/tls_front.h"
#include "apps/web/web_options.h"
#include "core/result.h"
#include "web/station_model.h"

struct mg_context;
struct mg_connection;

namespace fbg::webapp {

inline constexpr const char* kChartLibraryRoot = "/usr/share/javascript";
inline constexpr int kMaxWebSocketClients = 100;

class HttpServer {
 public:
  explicit HttpServer(const web::StationModel& model);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens as the options say; fails with the reason (the address in use,
  // a certificate that cannot be read).
  Status Start(const WebOptions& options, std::optional<AuthFile> auth);
  void Stop();
  // The folder the page is served from ("" while the placeholder is).
  const std::string& PageDir() const { return pageDir_; }

 private:
  static int HandleRequest(mg_connection* conn, void* self);
  static int Authorize(mg_connection* conn, void* self);
  static int WebSocketConnect(const mg_connection* conn, void* self);
  static void WebSocketReady(mg_connection* conn, void* self);
  static int WebSocketData(mg_connection* conn, int bits, char* data, size_t length, void* self);
  static void WebSocketClose(const mg_connection* conn, void* self);
  static int Log(const mg_connection* conn, const char* message);

  int Answer(mg_connection* conn);

  const web::StationModel& model_;
  std::optional<AuthFile> auth_;
  std::string pageDir_;
  mg_context* context_ = nullptr;
  // With --cert: TLS on the public address, civetweb on a loopback port.
  TlsFront tls_;
  std::mutex clientsMutex_;
  int clients_ = 0;
};

// A path below a root that names no parent, hidden or empty level; nullopt
// otherwise. path starts after the root's '/' ("chart.js/chart.min.js").
std::optional<std::string> SafePath(const std::string& root, std::string_view path);

}  // namespace fbg::webapp
