#pragma once
// What the web view knows of every station on the broker, built from the
// messages under ROOT/NAME/{status,sensors,readings,alarms,alarm-state}:
// online or not and since when, the sensor table, the newest reading and a
// short trend of each sensor, the active alarms and the last events. A
// station first heard of is added; one offline (or silent, never having
// said it was online) for the forget time is dropped. Nothing here matters
// beyond the run: the retained messages bring it back at the next start.
//
// Thread rules: OnMessage and Forget are called by the broker client's
// thread and the program's main loop; every reader may be called from any
// thread. One lock guards the whole model, held for one message or one
// answer at a time. Every change advances a sequence number, so that a
// reader can ask for what changed after the number it saw last.
//
// Bounded whatever arrives: at most kMaxStations stations, 960 sensors each
// with fixed-size trend rings, kMaxEvents events, names of at most
// kMaxStationNameBytes; anything that does not read as what a recorder
// publishes is counted and left out.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/station_payloads.h"

namespace fbg::web {

inline constexpr size_t kMaxStations = 20000;
inline constexpr size_t kMaxEvents = 200;
inline constexpr size_t kMaxStationNameBytes = 128;
inline constexpr int64_t kDefaultForgetMs = 24LL * 3600 * 1000;
// Removals remembered for the readers; one further behind takes a snapshot.
inline constexpr size_t kRemovalsKept = 1024;

struct ModelCounts {
  uint64_t messages = 0;         // taken
  uint64_t refused = 0;          // not read as a recorder's message
  uint64_t stationsRefused = 0;  // a new station beyond kMaxStations or with a bad name
};

struct Station;

class StationModel {
 public:
  // root: the topic levels before the station's name ("fbg").
  StationModel(std::string root, int64_t forgetMs);
  ~StationModel();
  StationModel(const StationModel&) = delete;
  StationModel& operator=(const StationModel&) = delete;

  // One message from the broker; nowMs is when it arrived (epoch ms).
  void OnMessage(std::string_view topic, std::string_view payload, int64_t nowMs);
  // Drops the stations offline (or unheard of) for the forget time.
  void Forget(int64_t nowMs);

  // {"now":...,"stations":[summary,...]} sorted by name.
  std::string StationsJson(int64_t nowMs) const;
  // The station's detail; nullopt when there is none of that name.
  std::optional<std::string> DetailJson(std::string_view name) const;
  // {"ch":1,"s":2,"slow":[...],"fast":[...]}; ch and s 1-based.
  std::optional<std::string> TrendJson(std::string_view name, int ch, int s) const;

  uint64_t Sequence() const;
  // Waits until the sequence is past seen, or the timeout; true when it is.
  bool WaitForChange(uint64_t seen, std::chrono::milliseconds timeout) const;
  // The summaries changed after since, comma separated, and the names
  // removed after it as JSON strings; since becomes the sequence now. false
  // when removals after since are no longer known (take a snapshot).
  bool Changes(uint64_t& since, std::string& changed, std::string& removed) const;
  // Only when the station changed after since: its detail (shared with the
  // other readers), and since becomes the sequence of that change.
  std::shared_ptr<const std::string> DetailIfChanged(std::string_view name, uint64_t& since) const;
  // The fast trend points of a sensor newer than afterMs as a JSON array
  // (afterMs moves to the newest); false when the station or sensor is
  // unknown or nothing is newer. ch and s 1-based.
  bool NewTrendPoints(std::string_view name, int ch, int s, int64_t& afterMs,
                      std::string& out) const;
  // The time of the newest trend point of a sensor (min of int64 if none).
  int64_t NewestTrendMs(std::string_view name, int ch, int s) const;

  ModelCounts Counts() const;
  size_t StationCount() const;

 private:
  Station* Find(std::string_view name) const;
  Station* FindOrAdd(std::string_view name, int64_t nowMs);
  void Changed(Station& station, bool detail);
  void Take(Station& station, int topic, std::string_view payload, int64_t nowMs);
  // The summary's members after its '{', without the closing '}' (the
  // detail goes on from there).
  void AppendSummary(std::string& out, const Station& station) const;
  std::shared_ptr<const std::string> CachedDetail(const Station& station) const;
  void TakeReadings(Station& station, std::string_view payload, int64_t nowMs);
  void TakeAlarmEvent(Station& station, std::string_view payload);

  const std::string root_;
  const int64_t forgetMs_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, std::unique_ptr<Station>, std::less<>> stations_;
  uint64_t sequence_ = 0;
  std::deque<std::pair<uint64_t, std::string>> removals_;
  uint64_t removalsForgotten_ = 0;  // the sequence of the newest removal no longer kept
  ModelCounts counts_;
  Readings readings_;  // reused for every readings message
};

}  // namespace fbg::web
