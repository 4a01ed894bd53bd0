/*
 * Keeps what the web view knows of each recorder station, builds it from broker messages and reads
 * it back as JSON, all under one mutex. OnMessage splits the topic into station name and level,
 * finds or creates the station, and hands the payload to Take, which dispatches by level. Each
 * accepted change bumps the model-wide sequence_, stamps it on the station and wakes waiters;
 * readers compare the sequences they hold with these stamps. Forget drops silent offline stations
 * and records each removal. Detail JSON is cached per station until its detail stamp moves.
 */
#include "web/station_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/limits.h"
#include "web/json_cursor.h"
#include "web/sensor_trend.h"

namespace fbg::web {

// The latest reading of one sensor slot, in station time, plus a trend created with the first
// reading. present stays false for a slot that was never read.
struct SensorState {
  bool present = false;
  float wavelength = 0.0f;
  float value = 0.0f;
  int64_t timeMs = 0;
  std::unique_ptr<SensorTrend> trend;
};

struct Station {
  std::string name;
  bool online = false;
  std::optional<int64_t> sinceMs;
  std::optional<int64_t> lastDataMs;
  int64_t lastHeardMs = 0;
  std::string format;
  bool described = false;
  std::vector<ChannelDescription> channels;
  // For each channel, the highest 1-based sensor number seen in readings. It gives the channel
  // list while no description has arrived.
  std::array<int16_t, kChannelCount> seenSensors{};
  // Allocated with the first accepted readings, so a station that only reports status or alarms
  // carries no sensor array.
  std::unique_ptr<std::array<SensorState, kSensorSlotCount>> sensors;
  std::vector<ActiveAlarmEntry> active;
  std::deque<AlarmEventMessage> events;  // newest first
  // The model sequence at the station's last change; 0 means no message of it was ever accepted.
  uint64_t summarySequence = 0;
  uint64_t detailSequence = 0;
  // The detail JSON cache, filled by const readers under the lock. detailMadeAt is the
  // detailSequence it was built at.
  mutable std::shared_ptr<const std::string> detail;
  mutable uint64_t detailMadeAt = 0;
};

namespace {

enum class Topic { Status, Sensors, Readings, Alarms, AlarmState };

struct TopicKind {
  std::string_view level;
  Topic topic;
};
// The levels a recorder publishes under its prefix.
constexpr TopicKind kTopics[] = {{"status", Topic::Status},
                                 {"sensors", Topic::Sensors},
                                 {"readings", Topic::Readings},
                                 {"alarms", Topic::Alarms},
                                 {"alarm-state", Topic::AlarmState}};

// Refuses an empty name, a name over kMaxStationNameBytes, and any control character or DEL; other
// bytes, UTF-8 included, are kept.
bool NameUsable(std::string_view name) {
  if (name.empty() || name.size() > kMaxStationNameBytes) return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// HIHI and LOLO above HI and LO above STALE above anything else.
int Severity(std::string_view level) {
  // Picks one level per sensor: a sensor with both HI and HIHI active shows HIHI. On a tie the
  // first entry found stays.
  if (level == "HIHI" || level == "LOLO") return 3;
  if (level == "HI" || level == "LO") return 2;
  if (level == "STALE") return 1;
  return 0;
}

void AppendOptionalTime(std::string& out, const std::optional<int64_t>& t) {
  if (t) {
    AppendJsonInteger(out, *t);
  } else {
    out += "null";
  }
}

// ch and s are 1-based, as in requests and JSON. The null result covers out-of-range numbers and a
// station that has no readings yet.
const SensorState* SensorOf(const Station& st, int ch, int s) {
  if (!st.sensors || ch < 1 || ch > kChannelCount || s < 1 || s > kSensorsPerChannel) {
    return nullptr;
  }
  return &(*st.sensors)[static_cast<size_t>(SensorIndex(ch - 1, s - 1))];
}

}  // namespace

StationModel::StationModel(std::string root, int64_t forgetMs)
    : root_(std::move(root)), forgetMs_(forgetMs) {}

StationModel::~StationModel() = default;

Station* StationModel::Find(std::string_view name) const {
  const auto it = stations_.find(name);
  return it == stations_.end() ? nullptr : it->second.get();
}

// A new station gets lastHeardMs, so Forget measures silence from its first message. A refusal is
// counted and the message is dropped.
Station* StationModel::FindOrAdd(std::string_view name, int64_t nowMs) {
  if (Station* st = Find(name)) return st;
  if (!NameUsable(name) || stations_.size() >= kMaxStations) {
    ++counts_.stationsRefused;
    return nullptr;
  }
  auto station = std::make_unique<Station>();
  station->name = std::string(name);
  station->lastHeardMs = nowMs;
  Station* raw = station.get();
  stations_.emplace(station->name, std::move(station));
  return raw;
}

// summarySequence moves on every change, detailSequence only when detail is true. Both take the
// same sequence_ value, so a reader can compare either against one number.
void StationModel::Changed(Station& st, bool detail) {
  ++sequence_;
  st.summarySequence = sequence_;
  if (detail) st.detailSequence = sequence_;
  changed_.notify_all();
}

void StationModel::OnMessage(std::string_view topic, std::string_view payload, int64_t nowMs) {
  // ROOT/NAME/LEVEL: the name is the one level between.
  if (topic.size() <= root_.size() + 1 || !topic.starts_with(root_) || topic[root_.size()] != '/') {
    return;
  }
  const std::string_view rest = topic.substr(root_.size() + 1);
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos || rest.find('/', slash + 1) != std::string_view::npos) {
    return;
  }
  const std::string_view name = rest.substr(0, slash);
  const std::string_view level = rest.substr(slash + 1);
  const auto kind = std::find_if(std::begin(kTopics), std::end(kTopics),
                                 [level](const TopicKind& k) { return k.level == level; });
  if (kind == std::end(kTopics)) return;

  std::lock_guard lock(mutex_);
  // A cleared retained message (empty) says nothing of a station.
  if (payload.empty()) return;
  // An empty name, as in fbg//status, passes the topic test but is refused here by NameUsable.
  Station* st = FindOrAdd(name, nowMs);
  if (st == nullptr) return;
  st->lastHeardMs = nowMs;
  ++counts_.messages;
  Take(*st, static_cast<int>(kind->topic), payload, nowMs);
  // A name heard of only in messages that are not a recorder's is no station.
  if (st->summarySequence == 0) stations_.erase(stations_.find(name));
}

void StationModel::Take(Station& station, int topic, std::string_view payload, int64_t nowMs) {
  Station* st = &station;
  switch (static_cast<Topic>(topic)) {
    case Topic::Status: {
      const bool online = payload == "online";
      if (!online && payload != "offline") {
        ++counts_.refused;
        return;
      }
      // A repeat of the current state leaves sinceMs at the time of the last change. The first
      // valid status is always recorded, because sinceMs starts empty.
      if (st->sinceMs && st->online == online) return;
      st->online = online;
      st->sinceMs = nowMs;
      Changed(*st, true);
      return;
    }
    case Topic::Sensors: {
      Result<SensorsDescription> d = ParseSensorsDescription(payload);
      if (!d) {
        ++counts_.refused;
        return;
      }
      // A description without a format keeps the format already known, which may have been
      // inferred from readings.
      if (!d->format.empty()) st->format = d->format;
      st->channels = std::move(d->channels);
      st->described = true;
      Changed(*st, true);
      return;
    }
    case Topic::Readings:
      TakeReadings(*st, payload, nowMs);
      return;
    case Topic::Alarms:
      TakeAlarmEvent(*st, payload);
      return;
    case Topic::AlarmState: {
      // The alarm state replaces the active list as a whole, including entries that TakeAlarmEvent
      // added before.
      Result<std::vector<ActiveAlarmEntry>> active = ParseAlarmState(payload);
      if (!active) {
        ++counts_.refused;
        return;
      }
      st->active = std::move(*active);
      Changed(*st, true);
      return;
    }
  }
}

void StationModel::TakeReadings(Station& st, std::string_view payload, int64_t nowMs) {
  // readings_ is a model member that every call parses into, under the lock.
  if (!ParseReadings(payload, readings_)) {
    ++counts_.refused;
    return;
  }
  if (!st.sensors) st.sensors = std::make_unique<std::array<SensorState, kSensorSlotCount>>();
  for (const SensorReading& r : readings_.sensors) {
    // A sensor without a wavelength has no reading in this sample.
    if (!std::isfinite(r.wavelength) || r.wavelength == 0.0f) continue;
    SensorState& s = (*st.sensors)[static_cast<size_t>(SensorIndex(r.channel, r.sensor))];
    s.present = true;
    s.wavelength = r.wavelength;
    s.value = r.value;
    s.timeMs = readings_.timeMs;
    if (!s.trend) s.trend = std::make_unique<SensorTrend>();
    // The trend is keyed by the station's sample time, not by receive time, so its spans follow
    // the station's clock.
    s.trend->Add({readings_.timeMs, r.wavelength, r.value});
    // Stores sensor+1: after sensors 0 to 3 of a channel have been seen, the channel holds 4.
    st.seenSensors[static_cast<size_t>(r.channel)] = std::max<int16_t>(
        st.seenSensors[static_cast<size_t>(r.channel)], static_cast<int16_t>(r.sensor + 1));
  }
  // The format is inferred from the payload only while no description has named one.
  if (st.format.empty()) st.format = readings_.influx ? "influx" : "json";
  // lastDataMs is our receive time, unlike the sample times kept per sensor.
  st.lastDataMs = nowMs;
  Changed(st, true);
}

void StationModel::TakeAlarmEvent(Station& st, std::string_view payload) {
  Result<AlarmEventMessage> e = ParseAlarmEvent(payload);
  if (!e) {
    ++counts_.refused;
    return;
  }
  // An alarm is matched by channel, sensor and level together, so HI and HIHI on one sensor are
  // separate entries.
  const auto same = [&e](const ActiveAlarmEntry& a) {
    return a.channel == e->channel && a.sensor == e->sensor && a.level == e->level;
  };
  // Any state other than event ends the matching entry. raised then adds it back with its new
  // time, so a repeated raise leaves one entry, and the list stays sorted by channel, sensor and
  // level.
  if (e->state != "event") {
    st.active.erase(std::remove_if(st.active.begin(), st.active.end(), same), st.active.end());
  }
  if (e->state == "raised") {
    st.active.push_back({e->channel, e->sensor, e->level, e->timeMs});
    std::sort(st.active.begin(), st.active.end(), [](const auto& a, const auto& b) {
      return std::tie(a.channel, a.sensor, a.level) < std::tie(b.channel, b.sensor, b.level);
    });
  }
  // The event is kept whatever its state, newest first; the oldest is dropped beyond kMaxEvents.
  st.events.push_front(std::move(*e));
  if (st.events.size() > kMaxEvents) st.events.pop_back();
  Changed(st, true);
}

void StationModel::Forget(int64_t nowMs) {
  std::lock_guard lock(mutex_);
  for (auto it = stations_.begin(); it != stations_.end();) {
    const Station& st = *it->second;
    // An online station is never forgotten, however long it is silent. lastHeardMs is updated by
    // each nonempty message on a known level, even when its payload is refused.
    if (!st.online && nowMs - st.lastHeardMs >= forgetMs_) {
      // Each removal takes its own sequence number, so Changes can report it to readers that hold
      // an older one.
      ++sequence_;
      removals_.emplace_back(sequence_, it->first);
      // When the oldest removal is dropped, removalsForgotten_ records its sequence. A reader
      // whose since is below that value may have missed the removal, and Changes then asks it to
      // reload in full.
      if (removals_.size() > kRemovalsKept) {
        removalsForgotten_ = removals_.front().first;
        removals_.pop_front();
      }
      it = stations_.erase(it);
      changed_.notify_all();
    } else {
      ++it;
    }
  }
}

// Writes the station's summary object without its closing brace so that MakeDetail can append more
// members; each caller adds the brace itself.
void StationModel::AppendSummary(std::string& out, const Station& st) const {
  out += "{\"name\":";
  AppendJsonString(out, st.name);
  out += st.online ? ",\"online\":true,\"since\":" : ",\"online\":false,\"since\":";
  AppendOptionalTime(out, st.sinceMs);
  out += ",\"lastData\":";
  AppendOptionalTime(out, st.lastDataMs);
  out += ",\"format\":";
  if (st.format.empty()) {
    out += "null";
  } else {
    AppendJsonString(out, st.format);
  }
  out += ",\"alarms\":";
  AppendJsonInteger(out, static_cast<long long>(st.active.size()));
  out += ",\"channels\":[";
  bool first = true;
  const auto channel = [&](int ch, int sensors) {
    if (!first) out += ',';
    first = false;
    out += "{\"ch\":";
    AppendJsonInteger(out, ch);
    out += ",\"sensors\":";
    AppendJsonInteger(out, sensors);
    out += '}';
  };
  if (st.described) {
    // Once a description has been received, it decides the channel list. Otherwise the channels
    // with readings are listed, each with its highest sensor number.
    for (const ChannelDescription& c : st.channels) channel(c.channel + 1, c.sensors);
  } else {
    for (int c = 0; c < kChannelCount; ++c) {
      if (st.seenSensors[static_cast<size_t>(c)] > 0) {
        channel(c + 1, st.seenSensors[static_cast<size_t>(c)]);
      }
    }
  }
  out += ']';
}

std::string StationModel::StationsJson(int64_t nowMs) const {
  std::lock_guard lock(mutex_);
  std::string out = "{\"now\":";
  AppendJsonInteger(out, nowMs);
  out += ",\"stations\":[";
  bool first = true;
  for (const auto& [name, st] : stations_) {
    if (!first) out += ',';
    first = false;
    AppendSummary(out, *st);
    out += '}';
  }
  out += "]}";
  return out;
}

namespace {

// Lists each sensor slot that has a reading or lies within the description's sensor count of its
// channel. A sensor that is described but never read gets null wl, value and time. Channel and
// sensor numbers are stored 0-based and written 1-based.
std::string MakeDetail(const Station& st, const std::string& summaryWithoutEnd) {
  std::string out = summaryWithoutEnd;
  out += ",\"sensors\":[";
  bool first = true;
  for (int c = 0; c < kChannelCount; ++c) {
    const ChannelDescription* described = nullptr;
    // If a channel is described twice, the last entry wins.
    for (const ChannelDescription& d : st.channels) {
      if (d.channel == c) described = &d;
    }
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      const SensorState* sensor = SensorOf(st, c + 1, s + 1);
      const bool present = sensor != nullptr && sensor->present;
      const bool listed = described != nullptr && s < described->sensors;
      if (!present && !listed) continue;
      if (!first) out += ',';
      first = false;
      out += "{\"ch\":";
      AppendJsonInteger(out, c + 1);
      out += ",\"s\":";
      AppendJsonInteger(out, s + 1);
      out += ",\"wl\":";
      if (present) {
        AppendJsonFloat(out, sensor->wavelength);
        out += ",\"value\":";
        AppendJsonFloat(out, sensor->value);
        out += ",\"time\":";
        AppendJsonInteger(out, sensor->timeMs);
      } else {
        out += "null,\"value\":null,\"time\":null";
      }
      out += ",\"level\":";
      const ActiveAlarmEntry* worst = nullptr;
      for (const ActiveAlarmEntry& a : st.active) {
        if (a.channel == c && a.sensor == s &&
            (worst == nullptr || Severity(a.level) > Severity(worst->level))) {
          worst = &a;
        }
      }
      if (worst != nullptr) {
        AppendJsonString(out, worst->level);
      } else {
        out += "null";
      }
      out += ",\"params\":";
      // The params text is inserted as it stands, as JSON, and written as null when it is missing
      // or empty.
      const bool haveParams = listed && static_cast<size_t>(s) < described->params.size() &&
                              !described->params[static_cast<size_t>(s)].empty();
      out += haveParams ? described->params[static_cast<size_t>(s)] : std::string("null");
      out += '}';
    }
  }
  out += "],\"active\":[";
  first = true;
  for (const ActiveAlarmEntry& a : st.active) {
    if (!first) out += ',';
    first = false;
    out += "{\"ch\":";
    AppendJsonInteger(out, a.channel + 1);
    out += ",\"s\":";
    AppendJsonInteger(out, a.sensor + 1);
    out += ",\"level\":";
    AppendJsonString(out, a.level);
    out += ",\"since\":";
    AppendJsonInteger(out, a.sinceMs);
    out += '}';
  }
  out += "],\"events\":[";
  first = true;
  for (const AlarmEventMessage& e : st.events) {
    if (!first) out += ',';
    first = false;
    out += "{\"time\":";
    AppendJsonInteger(out, e.timeMs);
    out += ",\"ch\":";
    AppendJsonInteger(out, e.channel + 1);
    out += ",\"s\":";
    AppendJsonInteger(out, e.sensor + 1);
    out += ",\"level\":";
    AppendJsonString(out, e.level);
    out += ",\"state\":";
    AppendJsonString(out, e.state);
    out += ",\"value\":";
    AppendJsonNumber(out, e.value);
    out += ",\"limit\":";
    AppendJsonNumber(out, e.limit);
    out += '}';
  }
  out += "]}";
  return out;
}

}  // namespace

// Rebuilds only when detailSequence differs from the one the cache was built at. The shared_ptr
// lets a caller keep its string after the cache is replaced.
std::shared_ptr<const std::string> StationModel::CachedDetail(const Station& st) const {
  if (!st.detail || st.detailMadeAt != st.detailSequence) {
    std::string summary;
    AppendSummary(summary, st);
    st.detail = std::make_shared<const std::string>(MakeDetail(st, summary));
    st.detailMadeAt = st.detailSequence;
  }
  return st.detail;
}

// since is the detail sequence the caller last saw. Returns null for an unknown or unchanged
// station; otherwise since is advanced and the current detail is returned.
std::shared_ptr<const std::string> StationModel::DetailIfChanged(std::string_view name,
                                                                 uint64_t& since) const {
  std::lock_guard lock(mutex_);
  const Station* st = Find(name);
  if (st == nullptr || st->detailSequence <= since) return nullptr;
  since = st->detailSequence;
  return CachedDetail(*st);
}

std::optional<std::string> StationModel::DetailJson(std::string_view name) const {
  std::lock_guard lock(mutex_);
  const Station* st = Find(name);
  if (st == nullptr) return std::nullopt;
  return *CachedDetail(*st);
}

std::optional<std::string> StationModel::TrendJson(std::string_view name, int ch, int s) const {
  std::lock_guard lock(mutex_);
  const Station* st = Find(name);
  if (st == nullptr) return std::nullopt;
  std::string out = "{\"ch\":";
  AppendJsonInteger(out, ch);
  out += ",\"s\":";
  AppendJsonInteger(out, s);
  const SensorState* sensor = SensorOf(*st, ch, s);
  if (sensor == nullptr || !sensor->trend) {
    // An unknown sensor still yields the object with empty arrays; only an unknown station gives
    // nullopt.
    out += ",\"slow\":[],\"fast\":[]}";
    return out;
  }
  out += ",\"slow\":";
  sensor->trend->AppendSlow(out);
  out += ",\"fast\":";
  sensor->trend->AppendFast(out, std::numeric_limits<int64_t>::min());
  out += '}';
  return out;
}

uint64_t StationModel::Sequence() const {
  std::lock_guard lock(mutex_);
  return sequence_;
}

// The predicate covers a change made before the wait began and any spurious wakeup. false means
// the timeout passed with sequence_ still at or below seen.
bool StationModel::WaitForChange(uint64_t seen, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return sequence_ > seen; });
}

bool StationModel::Changes(uint64_t& since, std::string& changed, std::string& removed) const {
  std::lock_guard lock(mutex_);
  changed.clear();
  removed.clear();
  // The reader may have missed removals that are no longer kept: since jumps to now, and false
  // tells the caller to fetch the full list instead. For example, since 5 with removalsForgotten_
  // 9 returns false.
  if (since < removalsForgotten_) {
    since = sequence_;
    return false;
  }
  // changed gets comma-separated summary objects and removed gets comma-separated quoted names,
  // both without brackets, for the caller to wrap.
  for (const auto& [name, st] : stations_) {
    if (st->summarySequence <= since) continue;
    if (!changed.empty()) changed += ',';
    AppendSummary(changed, *st);
    changed += '}';
  }
  for (const auto& [sequence, name] : removals_) {
    if (sequence <= since) continue;
    if (!removed.empty()) removed += ',';
    AppendJsonString(removed, name);
  }
  since = sequence_;
  return true;
}

bool StationModel::NewTrendPoints(std::string_view name, int ch, int s, int64_t& afterMs,
                                  std::string& out) const {
  std::lock_guard lock(mutex_);
  const Station* st = Find(name);
  const SensorState* sensor = st == nullptr ? nullptr : SensorOf(*st, ch, s);
  // False when the station, the sensor or its trend is missing, or when no point is newer than
  // afterMs. Otherwise points are appended to out, which is not cleared, and afterMs moves to the
  // newest point written.
  if (sensor == nullptr || !sensor->trend || sensor->trend->NewestMs() <= afterMs) return false;
  afterMs = sensor->trend->AppendFast(out, afterMs);
  return true;
}

int64_t StationModel::NewestTrendMs(std::string_view name, int ch, int s) const {
  std::lock_guard lock(mutex_);
  const Station* st = Find(name);
  const SensorState* sensor = st == nullptr ? nullptr : SensorOf(*st, ch, s);
  // The minimum int64 stands for no trend; it lies below any real time.
  return sensor == nullptr || !sensor->trend ? std::numeric_limits<int64_t>::min()
                                             : sensor->trend->NewestMs();
}

ModelCounts StationModel::Counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

size_t StationModel::StationCount() const {
  std::lock_guard lock(mutex_);
  return stations_.size();
}

}  // namespace fbg::web
