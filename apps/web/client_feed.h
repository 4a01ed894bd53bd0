#pragma once
// One WebSocket client of fbg-web: its own thread sends the snapshot of the
// stations, then at most kMaxUpdatesPerSecond times a second what changed
// since the last message it sent: the summaries, the detail of the station
// it watches, and the new trend points of the sensors it chose. Nothing is
// queued: each message is made from the model when the client can take it,
// so a slow client gets fewer, newer updates and never costs memory. Its
// requests ({"watch":NAME}, {"trend":[[ch,s],...]}) only choose what it is
// sent; nothing a client sends changes a station.
//
// Thread rules: OnRequest is called by the server's thread of this
// connection, Stop (or the destructor) by the same thread when the
// connection closes; the feed's thread is joined before it returns.

#include <civetweb.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "web/station_model.h"

namespace fbg::webapp {

inline constexpr int kMaxUpdatesPerSecond = 10;
inline constexpr const char* kFeedThreadName = "fbg-web-feed";
inline constexpr size_t kMaxWatchedTrends = 16;
inline constexpr size_t kMaxClientRequestBytes = 4096;

class ClientFeed {
 public:
  ClientFeed(const web::StationModel& model, mg_connection* connection);
  ~ClientFeed();
  ClientFeed(const ClientFeed&) = delete;
  ClientFeed& operator=(const ClientFeed&) = delete;

  void Start();
  void OnRequest(std::string_view text);
  void Stop();

 private:
  struct WatchedTrend {
    int ch = 0;
    int s = 0;
    int64_t afterMs = 0;
  };

  void Run(std::stop_token stop);
  bool Send(const std::string& text);
  bool SendSnapshot();
  bool SendUpdates();

  const web::StationModel& model_;
  mg_connection* const connection_;

  std::mutex mutex_;  // guards the requests below and wakes the pacing wait
  std::condition_variable_any wake_;
  std::string requestedWatch_;
  std::vector<std::pair<int, int>> requestedTrends_;
  bool requestChanged_ = false;

  // The feed thread's own.
  uint64_t seen_ = 0;
  std::string watch_;
  uint64_t detailSeen_ = 0;
  std::vector<WatchedTrend> trends_;
  std::string changed_, removed_, message_;

  std::jthread thread_;
};

}  // namespace fbg::webapp
