/*
 * Reads back four kinds of recorder message into the structs of station_payloads.h, and each
 * payload is either taken whole or refused with a reason. ParseReadings picks the JSON reader or
 * the influx-line reader by the first non-blank character. Sensor descriptions, alarm events and
 * alarm-state lists each have their own JSON reader built on a JsonCursor. Alarm events and
 * active-alarm entries share one object reader, which differs between them only in the key that
 * holds the time. Every time string goes through ParseIsoTimeMs, and every 1-based channel or
 * sensor number becomes a 0-based index checked against the limits from core/limits.h.
 */
#include "web/station_payloads.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/limits.h"
#include "web/json_cursor.h"

namespace fbg::web {
namespace {

// These are the two format names a sensors message may state; any other name is stored as an empty
// format and the message is still accepted.
constexpr std::string_view kFormatJson = "json";
constexpr std::string_view kFormatInflux = "influx";
// A level name is a short word in capitals; anything else is not ours.
constexpr size_t kMaxLevelChars = 8;

// The 1-based number text as a 0-based index below limit.
bool Index(double number, int limit, int16_t& out) {
  // NaN fails the first test, because every comparison with NaN is false, and 2.5 fails the
  // second. For example, 3.0 with limit 32 gives index 2.
  if (!(number >= 1.0 && number <= limit) || number != std::floor(number)) return false;
  out = static_cast<int16_t>(number - 1.0);
  return true;
}

// The whole text must be a decimal integer in 1..limit: "7" gives 6, while "", "7a" and "0" all
// fail.
bool IndexText(std::string_view text, int limit, int16_t& out) {
  int n = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc{} || ptr != text.data() + text.size() || n < 1 || n > limit) return false;
  out = static_cast<int16_t>(n - 1);
  return true;
}

// Accepts one to eight capital ASCII letters, so "HI" and "STALE" pass and "hi" and "HIGH-1" do
// not.
bool LevelName(const std::string& level) {
  if (level.empty() || level.size() > kMaxLevelChars) return false;
  for (char c : level) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

// Counts days from 1970-01-01 by starting each year in March, so that the leap day ends the year,
// and by splitting time into 400-year eras of 146097 days. Example: 1970-01-01 moves to year 1969,
// era 4, year of era 369, day of year 306 and day of era 135080; 4 * 146097 + 135080 is 719468,
// and subtracting the offset gives 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Reads exactly count decimal digits starting at position at; it returns false when the text is
// too short or any of those characters is not a digit.
bool Digits(std::string_view text, size_t at, size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// Keys other than time and ch are skipped. The object must carry a time, but ch may be absent or
// empty, which yields a valid Readings with no sensors.
Status ParseJsonReadings(std::string_view payload, Readings& out) {
  JsonCursor c(payload);
  bool haveTime = false;
  if (!c.Consume('{')) return Fail("not a JSON object");
  if (!c.Consume('}')) {
    do {
      std::string key;
      if (!c.String(key) || !c.Consume(':')) return Fail("not JSON");
      if (key == "time") {
        std::string time;
        if (!c.String(time)) return Fail("time is not a string");
        const Result<int64_t> ms = ParseIsoTimeMs(time);
        if (!ms) return ms.GetProblem();
        out.timeMs = *ms;
        haveTime = true;
      } else if (key == "ch") {
        if (!c.Consume('{')) return Fail("ch is not an object");
        if (c.Consume('}')) continue;
        do {
          std::string name;
          int16_t channel = 0;
          if (!c.String(name) || !IndexText(name, kChannelCount, channel) || !c.Consume(':') ||
              !c.Consume('{')) {
            return Fail("a channel is not 1..32");
          }
          // values walks over the readings that this channel's wl array added, so the value array
          // fills them in order. A value with no reading before it in the same channel is not
          // kept, for instance when value comes before wl.
          const size_t first = out.sensors.size();
          size_t values = first;
          if (!c.Consume('}')) {
            do {
              std::string part;
              if (!c.String(part) || !c.Consume(':')) return Fail("not JSON");
              const bool wl = part == "wl";
              if (!wl && part != "value") {
                if (!c.Skip()) return Fail("not JSON");
                continue;
              }
              if (!c.Consume('[')) return Fail("wl or value is not an array");
              int s = 0;
              if (!c.Consume(']')) {
                do {
                  double x = 0;
                  if (!c.Number(x, true)) return Fail("a reading is not a number");
                  // The limit is checked per array, so wl and value each hold at most
                  // kSensorsPerChannel numbers; s is the 0-based sensor index.
                  if (s >= kSensorsPerChannel) return Fail("more than 30 sensors in a channel");
                  if (wl) {
                    // Each wavelength starts a new reading whose value stays NaN until the value
                    // array fills it.
                    out.sensors.push_back({channel, static_cast<int16_t>(s), static_cast<float>(x),
                                           std::numeric_limits<float>::quiet_NaN()});
                  } else if (values < out.sensors.size()) {
                    out.sensors[values++].value = static_cast<float>(x);
                  }
                  ++s;
                } while (c.Consume(','));
                if (!c.Consume(']')) return Fail("not JSON");
              }
            } while (c.Consume(','));
            if (!c.Consume('}')) return Fail("not JSON");
          }
        } while (c.Consume(','));
        if (!c.Consume('}')) return Fail("not JSON");
      } else if (!c.Skip()) {
        return Fail("not JSON");
      }
    } while (c.Consume(','));
    if (!c.Consume('}')) return Fail("not JSON");
  }
  if (!c.AtEnd()) return Fail("text after the JSON object");
  if (!haveTime) return Fail("no time");
  return Done();
}

// fbg,station=HOST,ch=1,s=1 wl=1550012.0000,value=0.000000 1797138389123456000
Status ParseInfluxLine(std::string_view line, Readings& out, int64_t& timeNs) {
  // The tags end at the first space that is not escaped.
  size_t space = std::string_view::npos;
  // A backslash escapes the character after it, so a space inside a tag does not end the tags.
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == ' ') {
      space = i;
      break;
    }
  }
  if (space == std::string_view::npos) return Fail("an influx line without fields");
  const std::string_view tags = line.substr(0, space);
  const std::string_view rest = line.substr(space + 1);
  // The time is the last space-separated word, and everything between the first unescaped space
  // and that word is the field list.
  const size_t timeAt = rest.rfind(' ');
  if (timeAt == std::string_view::npos) return Fail("an influx line without a time");
  const std::string_view fields = rest.substr(0, timeAt);
  const std::string_view stamp = rest.substr(timeAt + 1);
  const auto [tp, tec] = std::from_chars(stamp.data(), stamp.data() + stamp.size(), timeNs);
  if (tec != std::errc{} || tp != stamp.data() + stamp.size()) return Fail("a bad influx time");

  SensorReading r{-1, -1, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::quiet_NaN()};
  // The channel and sensor tags come after the station's, which may hold
  // escaped commas: they are read from the end.
  const size_t sAt = tags.rfind(",s=");
  // ch is searched for only before s, so it must precede it. With the tags
  // fbg,station=HOST,ch=1,s=1, the ch text is "1" and the s text is "1", giving channel 0 and
  // sensor 0.
  const size_t chAt = tags.rfind(",ch=", sAt);
  if (sAt == std::string_view::npos || chAt == std::string_view::npos ||
      !IndexText(tags.substr(chAt + 4, sAt - chAt - 4), kChannelCount, r.channel) ||
      !IndexText(tags.substr(sAt + 3), kSensorsPerChannel, r.sensor)) {
    return Fail("an influx line without ch and s");
  }
  // Fields are split at every comma, with no escapes. Each field must be name=number; numbers
  // under names other than wl and value are checked and then dropped, and a missing wl or value
  // stays NaN.
  size_t at = 0;
  while (at < fields.size()) {
    size_t end = fields.find(',', at);
    if (end == std::string_view::npos) end = fields.size();
    const std::string_view field = fields.substr(at, end - at);
    const size_t eq = field.find('=');
    if (eq == std::string_view::npos) return Fail("an influx field without '='");
    const std::string_view name = field.substr(0, eq);
    const std::string_view number = field.substr(eq + 1);
    double x = 0;
    const auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), x);
    if (ec != std::errc{} || p != number.data() + number.size()) return Fail("a bad influx number");
    if (name == "wl") r.wavelength = static_cast<float>(x);
    if (name == "value") r.value = static_cast<float>(x);
    at = end + 1;
  }
  // Every influx line yields exactly one reading.
  out.sensors.push_back(r);
  return Done();
}

// Lines are split at newlines and blank lines are skipped; one bad line refuses the whole payload.
// The time of the readings is that of the newest line, cut from nanoseconds to milliseconds:
// 1797138389123456000 ns gives 1797138389123 ms.
Status ParseInfluxReadings(std::string_view payload, Readings& out) {
  int64_t newestNs = std::numeric_limits<int64_t>::min();
  size_t at = 0;
  while (at < payload.size()) {
    size_t end = payload.find('\n', at);
    if (end == std::string_view::npos) end = payload.size();
    const std::string_view line = payload.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    int64_t ns = 0;
    if (Status s = ParseInfluxLine(line, out, ns); !s) return s;
    newestNs = std::max(newestNs, ns);
  }
  if (out.sensors.empty()) return Fail("no influx line");
  out.timeMs = newestNs / 1'000'000;
  return Done();
}

}  // namespace

// Accepts only YYYY-MM-DDThh:mm:ss, an optional fraction and a final Z, so a numeric offset is
// refused. The day is checked only against 1..31 whatever the month, and the second may be 60.
Result<int64_t> ParseIsoTimeMs(std::string_view t) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!Digits(t, 0, 4, year) || t.size() < 20 || t[4] != '-' || !Digits(t, 5, 2, month) ||
      t[7] != '-' || !Digits(t, 8, 2, day) || t[10] != 'T' || !Digits(t, 11, 2, hour) ||
      t[13] != ':' || !Digits(t, 14, 2, minute) || t[16] != ':' || !Digits(t, 17, 2, second) ||
      t.back() != 'Z' || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
      minute > 59 || second > 60) {
    return Fail("not a UTC time");
  }
  int millis = 0;
  size_t at = 19;
  // Only the first three fraction digits count, because scale falls through 100, 10, 1 and then 0,
  // so .123456 gives 123 ms. The loop still consumes the remaining digits so that the Z check
  // below can hold.
  if (t[at] == '.') {
    ++at;
    int scale = 100;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
      millis += (t[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
  }
  // After the fraction, only the Z may remain: for "...:29Z", at stays 19, which is size - 1.
  if (at != t.size() - 1) return Fail("not a UTC time");
  const int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // Example: 1970-01-01T00:00:01.5Z has days 0 and millis 500, giving 1000 + 500 = 1500 ms.
  return ((days * 24 + hour) * 60 + minute) * 60'000 + second * 1000 + millis;
}

// out is cleared first so that a reused Readings never carries the last message's sensors, and its
// vector keeps its capacity. On failure the sensors are cleared again, so a caller never sees part
// of a payload.
Status ParseReadings(std::string_view payload, Readings& out) {
  out.sensors.clear();
  out.timeMs = 0;
  // An all-blank payload is refused. Otherwise a '{' as the first non-blank character means JSON,
  // and anything else means influx lines.
  const size_t first = payload.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return Fail("an empty message");
  out.influx = payload[first] != '{';
  Status parsed = out.influx ? ParseInfluxReadings(payload, out) : ParseJsonReadings(payload, out);
  if (!parsed) out.sensors.clear();
  return parsed;
}

Result<SensorsDescription> ParseSensorsDescription(std::string_view payload) {
  SensorsDescription d;
  JsonCursor c(payload);
  if (!c.Consume('{')) return Fail("not a JSON object");
  if (!c.Consume('}')) {
    do {
      std::string key;
      if (!c.String(key) || !c.Consume(':')) return Fail("not JSON");
      if (key == "format") {
        if (!c.String(d.format)) return Fail("format is not a string");
        if (d.format != kFormatJson && d.format != kFormatInflux) d.format.clear();
      } else if (key == "channels") {
        if (!c.Consume('[')) return Fail("channels is not an array");
        if (c.Consume(']')) continue;
        do {
          ChannelDescription ch;
          double number = 0;
          bool haveChannel = false;
          if (!c.Consume('{')) return Fail("a channel is not an object");
          if (!c.Consume('}')) {
            do {
              std::string name;
              if (!c.String(name) || !c.Consume(':')) return Fail("not JSON");
              if (name == "ch") {
                // A channel number must be a whole number in 1..kChannelCount; it is stored
                // 0-based.
                if (!c.Number(number) || !Index(number, kChannelCount, ch.channel)) {
                  return Fail("a channel is not 1..32");
                }
                haveChannel = true;
              } else if (name == "sensors") {
                if (!c.Number(number) || !(number >= 0 && number <= kSensorsPerChannel)) {
                  return Fail("a sensor count is not 0..30");
                }
                ch.sensors = static_cast<int16_t>(number);
              } else if (name == "params") {
                if (!c.Consume('[')) return Fail("params is not an array");
                if (c.Consume(']')) continue;
                do {
                  // The raw text of each parameter object is kept. Position before Skip marks
                  // where the object starts, and the search for '{' drops whatever precedes the
                  // brace in that span.
                  const size_t from = c.Position();
                  if (!c.Peek('{') || !c.Skip()) return Fail("a parameter set is not an object");
                  // At most kSensorsPerChannel parameter sets are kept; later ones are still
                  // checked as objects but discarded.
                  if (ch.params.size() < static_cast<size_t>(kSensorsPerChannel)) {
                    std::string_view text = c.Text().substr(from, c.Position() - from);
                    const size_t open = text.find('{');
                    ch.params.emplace_back(text.substr(open));
                  }
                } while (c.Consume(','));
                if (!c.Consume(']')) return Fail("not JSON");
              } else if (!c.Skip()) {
                return Fail("not JSON");
              }
            } while (c.Consume(','));
            if (!c.Consume('}')) return Fail("not JSON");
          }
          if (!haveChannel) return Fail("a channel without its number");
          // This runs after the whole channel object has been read, so key order does not matter.
          // params is cut or padded with empty strings to the sensor count: sensors 4 with two
          // params gives two trailing empty entries.
          ch.params.resize(static_cast<size_t>(ch.sensors));
          // Channels beyond kChannelCount are still read and checked but are dropped; channels
          // with the same number are not merged.
          if (d.channels.size() < static_cast<size_t>(kChannelCount))
            d.channels.push_back(std::move(ch));
        } while (c.Consume(','));
        if (!c.Consume(']')) return Fail("not JSON");
      } else if (!c.Skip()) {
        return Fail("not JSON");
      }
    } while (c.Consume(','));
    if (!c.Consume('}')) return Fail("not JSON");
  }
  if (!c.AtEnd()) return Fail("text after the JSON object");
  return d;
}

namespace {

// The members of an alarm object both messages share: time (or since),
// ch, s, level, state, value, limit.
struct AlarmFields {
  // The have flags tell a member that was present from one left at its default; value and limit
  // stay NaN when absent.
  int64_t timeMs = 0;
  bool haveTime = false, haveChannel = false, haveSensor = false;
  int16_t channel = 0, sensor = 0;
  std::string level, state;
  double value = std::numeric_limits<double>::quiet_NaN();
  double limit = std::numeric_limits<double>::quiet_NaN();
};

// timeKey is "time" for an alarm event and "since" for an alarm-state entry. The object needs its
// time, ch, s and level; state, value and limit are optional here, and unknown keys are skipped.
Status ParseAlarmObject(JsonCursor& c, std::string_view timeKey, AlarmFields& f) {
  if (!c.Consume('{')) return Fail("not a JSON object");
  if (!c.Consume('}')) {
    do {
      std::string key;
      double number = 0;
      if (!c.String(key) || !c.Consume(':')) return Fail("not JSON");
      if (key == timeKey) {
        std::string time;
        if (!c.String(time)) return Fail("the time is not a string");
        const Result<int64_t> ms = ParseIsoTimeMs(time);
        if (!ms) return ms.GetProblem();
        f.timeMs = *ms;
        f.haveTime = true;
      } else if (key == "ch") {
        if (!c.Number(number) || !Index(number, kChannelCount, f.channel)) return Fail("bad ch");
        f.haveChannel = true;
      } else if (key == "s") {
        if (!c.Number(number) || !Index(number, kSensorsPerChannel, f.sensor)) return Fail("bad s");
        f.haveSensor = true;
      } else if (key == "level") {
        if (!c.String(f.level) || !LevelName(f.level)) return Fail("bad level");
      } else if (key == "state") {
        if (!c.String(f.state)) return Fail("bad state");
      } else if (key == "value") {
        if (!c.Number(f.value, true)) return Fail("bad value");
      } else if (key == "limit") {
        if (!c.Number(f.limit, true)) return Fail("bad limit");
      } else if (!c.Skip()) {
        return Fail("not JSON");
      }
    } while (c.Consume(','));
    if (!c.Consume('}')) return Fail("not JSON");
  }
  if (!f.haveTime || !f.haveChannel || !f.haveSensor || f.level.empty()) {
    return Fail("an alarm without its time, place or level");
  }
  return Done();
}

}  // namespace

Result<AlarmEventMessage> ParseAlarmEvent(std::string_view payload) {
  JsonCursor c(payload);
  AlarmFields f;
  if (Status s = ParseAlarmObject(c, "time", f); !s) return s.GetProblem();
  if (!c.AtEnd()) return Fail("text after the JSON object");
  // A missing state leaves the string empty, so an event without a state is refused here.
  if (f.state != "raised" && f.state != "cleared" && f.state != "event") {
    return Fail("the state is none of raised, cleared or event");
  }
  return AlarmEventMessage{f.timeMs,           f.channel, f.sensor, std::move(f.level),
                           std::move(f.state), f.value,   f.limit};
}

// The object must contain an "active" key; an empty array gives an empty vector, and unknown keys
// are skipped.
Result<std::vector<ActiveAlarmEntry>> ParseAlarmState(std::string_view payload) {
  std::vector<ActiveAlarmEntry> active;
  JsonCursor c(payload);
  if (!c.Consume('{')) return Fail("not a JSON object");
  bool haveActive = false;
  if (!c.Consume('}')) {
    do {
      std::string key;
      if (!c.String(key) || !c.Consume(':')) return Fail("not JSON");
      if (key == "active") {
        haveActive = true;
        if (!c.Consume('[')) return Fail("active is not an array");
        if (c.Consume(']')) continue;
        do {
          AlarmFields f;
          if (Status s = ParseAlarmObject(c, "since", f); !s) return s.GetProblem();
          // Each sensor has at most one level per side and a stale one.
          if (active.size() < static_cast<size_t>(kSensorSlotCount) * 3) {
            active.push_back({f.channel, f.sensor, std::move(f.level), f.timeMs});
          }
        } while (c.Consume(','));
        if (!c.Consume(']')) return Fail("not JSON");
      } else if (!c.Skip()) {
        return Fail("not JSON");
      }
    } while (c.Consume(','));
    if (!c.Consume('}')) return Fail("not JSON");
  }
  if (!c.AtEnd()) return Fail("text after the JSON object");
  if (!haveActive) return Fail("no active list");
  return active;
}

}  // namespace fbg::web
