/*
 * Sends one WebSocket client the stations of a model, on a thread of its own. Run sends a
 * snapshot, then loops: wait out the pace period, wait for a model change or a new request, then
 * call SendUpdates. OnRequest runs on the server's thread and only parses the client's JSON into
 * the requested* fields under mutex_, setting requestChanged_. SendUpdates copies those into the
 * thread's own watch_ and trends_ on its next round, so the model is read only from the feed
 * thread.
 */
#include "apps/web/client_feed.h"

#include <chrono>

#include "core/thread_name.h"
#include "web/json_cursor.h"

namespace fbg::webapp {
namespace {

// 1000 / 10 gives 100 ms between rounds.
constexpr std::chrono::milliseconds kUpdatePeriod{1000 / kMaxUpdatesPerSecond};

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ClientFeed::ClientFeed(const web::StationModel& model, mg_connection* connection)
    : model_(model), connection_(connection) {}

ClientFeed::~ClientFeed() { Stop(); }

void ClientFeed::Start() {
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void ClientFeed::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  wake_.notify_all();
  thread_.join();
}

void ClientFeed::OnRequest(std::string_view text) {
  // A request that is oversize or malformed returns before the lock, leaving the previous choice
  // in force.
  if (text.size() > kMaxClientRequestBytes) return;
  web::JsonCursor c(text);
  std::string watch;
  bool haveWatch = false;
  std::vector<std::pair<int, int>> trends;
  bool haveTrends = false;
  if (!c.Consume('{')) return;
  if (!c.Consume('}')) {
    do {
      std::string key;
      if (!c.String(key) || !c.Consume(':')) return;
      if (key == "watch") {
        haveWatch = true;
        if (c.Peek('"')) {
          if (!c.String(watch)) return;
        } else if (!c.Skip()) {  // null: stop watching
          return;
        }
      } else if (key == "trend") {
        haveTrends = true;
        if (!c.Consume('[')) return;
        if (c.Consume(']')) continue;
        do {
          double ch = 0, s = 0;
          if (!c.Consume('[') || !c.Number(ch) || !c.Consume(',') || !c.Number(s) ||
              !c.Consume(']')) {
            return;
          }
          // Pairs out of range, or past the sixteenth, are dropped without failing the request;
          // numbers are truncated, so 2.7 becomes 2.
          if (trends.size() < kMaxWatchedTrends && ch >= 1 && ch <= 32 && s >= 1 && s <= 30) {
            trends.emplace_back(static_cast<int>(ch), static_cast<int>(s));
          }
        } while (c.Consume(','));
        if (!c.Consume(']')) return;
      } else if (!c.Skip()) {
        return;
      }
    } while (c.Consume(','));
    if (!c.Consume('}')) return;
  }
  {
    std::lock_guard lock(mutex_);
    if (haveWatch) {
      requestedWatch_ = std::move(watch);
      // A new station starts with no sensors chosen.
      if (!haveTrends) requestedTrends_.clear();
    }
    if (haveTrends) requestedTrends_ = std::move(trends);
    requestChanged_ = haveWatch || haveTrends;
  }
  wake_.notify_all();
}

bool ClientFeed::Send(const std::string& text) {
  return mg_websocket_write(connection_, MG_WEBSOCKET_OPCODE_TEXT, text.data(), text.size()) > 0;
}

bool ClientFeed::SendSnapshot() {
  seen_ = model_.Sequence();
  const std::string stations = model_.StationsJson(NowMs());
  // {"now":...,"stations":[...]} becomes {"type":"snapshot","now":...}.
  message_ = "{\"type\":\"snapshot\",";
  // Drops the leading '{' of the model's text: {"now":5,...} becomes
  // {"type":"snapshot","now":5,...}.
  message_.append(stations, 1, std::string::npos);
  return Send(message_);
}

bool ClientFeed::SendUpdates() {
  {
    std::lock_guard lock(mutex_);
    if (requestChanged_) {
      requestChanged_ = false;
      // A different station resets detailSeen_, so its whole detail goes out this round.
      if (requestedWatch_ != watch_) detailSeen_ = 0;
      watch_ = requestedWatch_;
      std::vector<WatchedTrend> next;
      for (const auto& [ch, s] : requestedTrends_) {
        // A pair already watched keeps its afterMs; a new one starts after the value NewestTrendMs
        // gives, so only later points are sent.
        int64_t after = model_.NewestTrendMs(watch_, ch, s);
        for (const WatchedTrend& t : trends_) {
          if (t.ch == ch && t.s == s) after = t.afterMs;
        }
        next.push_back({ch, s, after});
      }
      trends_ = std::move(next);
    }
  }
  const int64_t now = NowMs();
  // When the model cannot give the changes since seen_, a fresh snapshot is sent instead.
  if (!model_.Changes(seen_, changed_, removed_)) return SendSnapshot();
  if (!changed_.empty() || !removed_.empty()) {
    message_ = "{\"type\":\"stations\",\"now\":";
    web::AppendJsonInteger(message_, now);
    message_ += ",\"changed\":[" + changed_ + "],\"removed\":[" + removed_ + "]}";
    // A failed write ends the round, and through Run the thread.
    if (!Send(message_)) return false;
  }
  if (!watch_.empty()) {
    if (auto detail = model_.DetailIfChanged(watch_, detailSeen_)) {
      message_ = "{\"type\":\"station\",\"now\":";
      web::AppendJsonInteger(message_, now);
      message_ += ",\"station\":";
      message_ += *detail;
      message_ += '}';
      if (!Send(message_)) return false;
    }
    for (WatchedTrend& t : trends_) {
      std::string points;
      if (!model_.NewTrendPoints(watch_, t.ch, t.s, t.afterMs, points)) continue;
      message_ = "{\"type\":\"trend\",\"station\":";
      web::AppendJsonString(message_, watch_);
      message_ += ",\"ch\":";
      web::AppendJsonInteger(message_, t.ch);
      message_ += ",\"s\":";
      web::AppendJsonInteger(message_, t.s);
      message_ += ",\"points\":" + points + "}";
      if (!Send(message_)) return false;
    }
  }
  return true;
}

void ClientFeed::Run(std::stop_token stop) {
  NameThisThread(kFeedThreadName);
  if (!SendSnapshot()) return;
  auto lastSent = std::chrono::steady_clock::now();
  while (!stop.stop_requested()) {
    // The pace: at most one round of messages per period.
    {
      std::unique_lock lock(mutex_);
      // The predicate is always false, so a notify does not shorten this wait; only the deadline
      // or a stop request ends it.
      wake_.wait_until(lock, stop, lastSent + kUpdatePeriod, [] { return false; });
    }
    // Then the next change, or a request of the client.
    while (!stop.stop_requested() && !model_.WaitForChange(seen_, kUpdatePeriod)) {
      std::lock_guard lock(mutex_);
      // Checked once per period of waiting, so a request is acted on within about 100 ms even when
      // no station changes.
      if (requestChanged_) break;
    }
    if (stop.stop_requested()) break;
    lastSent = std::chrono::steady_clock::now();
    if (!SendUpdates()) break;
  }
}

}  // namespace fbg::webapp
