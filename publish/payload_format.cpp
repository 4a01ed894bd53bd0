/*
 * Builds the published text of a sample by appending through a raw pointer into the caller's
 * buffer, with no bounds checks: the buffer sizes from the header must hold. JSON writes one
 * object per present channel with matching wavelength and value arrays, and influx writes one line
 * per sensor with a wavelength, reusing a precomputed prefix and timestamp. The format names are
 * looked up in kPayloadFormats. The retained sensors description is built as a std::string, with
 * parameters only when tables are given.
 */
#include "publish/payload_format.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace fbg {
namespace {

// Copies without a terminator or bounds check and returns the position after the copied text.
char* Append(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Slots of channel c up to its last sensor with a wavelength; 0 when none.
int SensorsInUse(const RecordSample& sample, int c) {
  // Scans from the last slot down, so gaps count: wavelengths [x, 0, y, 0] give 3, and the middle
  // slot later becomes null.
  for (int s = kSensorsPerChannel; s > 0; --s) {
    if (sample.wavelength[SensorIndex(c, s - 1)] != 0.0f) return s;
  }
  return 0;
}

char* AppendJsonArray(char* p, const RecordSample& sample, int c, int count, bool values) {
  *p++ = '[';
  for (int s = 0; s < count; ++s) {
    if (s > 0) *p++ = ',';
    const int k = SensorIndex(c, s);
    const float x = values ? sample.value[k] : sample.wavelength[k];
    // The wavelength decides for both arrays, so a slot with a zero wavelength is null in the
    // value array too, even when its value is finite.
    if (sample.wavelength[k] == 0.0f || !std::isfinite(x)) {
      p = Append(p, "null");
    } else {
      p = values ? FormatValue(p, x) : FormatWavelength(p, x);
    }
  }
  *p++ = ']';
  return p;
}

char* AppendEscapedTag(char* p, std::string_view text) {
  // The station is cut before escaping, so at most 2 * kMaxStationChars bytes are written, which
  // is what the prefix buffer allows.
  if (text.size() > kMaxStationChars) text = text.substr(0, kMaxStationChars);
  for (char ch : text) {
    if (ch == ',' || ch == '=' || ch == ' ' || ch == '\\') *p++ = '\\';
    // A line break would end the line; nothing else needs care.
    *p++ = (ch == '\n' || ch == '\r') ? '_' : ch;
  }
  return p;
}

char* AppendSigned(char* p, int64_t v) {
  if (v < 0) {
    *p++ = '-';
    // Negating v + 1 before adding 1 avoids negating INT64_MIN: for that value -(v+1) is
    // INT64_MAX, and adding 1 as uint64_t gives 2^63.
    return FormatUnsigned(p, static_cast<uint64_t>(-(v + 1)) + 1);
  }
  return FormatUnsigned(p, static_cast<uint64_t>(v));
}

}  // namespace

Result<PayloadFormat> ParsePayloadFormat(std::string_view text) {
  for (const PayloadFormatEntry& entry : kPayloadFormats) {
    if (entry.name == text) return entry.format;
  }
  // Unlike the broker and password errors, this message repeats the rejected text.
  return Fail("the format '" + std::string(text) + "' is none of " + PayloadFormatNameList());
}

std::string_view PayloadFormatName(PayloadFormat format) {
  for (const PayloadFormatEntry& entry : kPayloadFormats) {
    if (entry.format == format) return entry.name;
  }
  return {};  // every enumerator has its entry
}

std::string PayloadFormatNameList() {
  std::string list;
  const size_t count = std::size(kPayloadFormats);
  for (size_t i = 0; i < count; ++i) {
    // Every name but the first gets a separator, and the last gets " or ": two names give "json or
    // influx", three would give "a, b or c".
    if (i > 0) list += i + 1 < count ? ", " : " or ";
    list += kPayloadFormats[i].name;
  }
  return list;
}

size_t FormatJsonPayload(const RecordSample& sample, uint64_t sequence, char* out) {
  char* p = Append(out, "{\"time\":\"");
  p = FormatIsoTime(sample.time.epochNs, p);
  p = Append(p, "\",\"seq\":");
  p = FormatUnsigned(p, sequence);
  p = Append(p, ",\"ch\":{");
  bool first = true;
  // Absent channels are skipped entirely, and the first flag puts commas only between written
  // channels; keys are 1-based channel numbers.
  for (int c = 0; c < kChannelCount; ++c) {
    if (sample.channelPresent[c] == 0) continue;
    if (!first) *p++ = ',';
    first = false;
    *p++ = '"';
    p = FormatUnsigned(p, static_cast<uint32_t>(c + 1));
    p = Append(p, "\":{\"wl\":");
    // Both arrays use the same count, so wl[i] and value[i] describe the same sensor.
    const int count = SensorsInUse(sample, c);
    p = AppendJsonArray(p, sample, c, count, false);
    p = Append(p, ",\"value\":");
    p = AppendJsonArray(p, sample, c, count, true);
    *p++ = '}';
  }
  p = Append(p, "}}");
  return static_cast<size_t>(p - out);
}

size_t FormatInfluxPayload(const RecordSample& sample, std::string_view station, char* out) {
  // The part before the channel tag is the same on every line.
  char prefix[kInfluxMeasurement.size() + 9 + 2 * kMaxStationChars];
  char* q = Append(prefix, kInfluxMeasurement);
  q = Append(q, ",station=");
  q = AppendEscapedTag(q, station);
  const std::string_view linePrefix(prefix, static_cast<size_t>(q - prefix));
  // 24 bytes hold a sign and the up to 19 digits of an int64_t.
  char stamp[24];
  const std::string_view timestamp(
      stamp, static_cast<size_t>(AppendSigned(stamp, sample.time.epochNs) - stamp));

  char* p = out;
  for (int c = 0; c < kChannelCount; ++c) {
    if (sample.channelPresent[c] == 0) continue;
    for (int s = 0; s < kSensorsPerChannel; ++s) {
      const int k = SensorIndex(c, s);
      const float wl = sample.wavelength[k];
      const float value = sample.value[k];
      // A zero wavelength marks an empty slot. When only one field is finite, the line still goes
      // out with just that field.
      if (wl == 0.0f) continue;
      const bool wlOk = std::isfinite(wl);
      const bool valueOk = std::isfinite(value);
      if (!wlOk && !valueOk) continue;
      p = Append(p, linePrefix);
      p = Append(p, ",ch=");
      p = FormatUnsigned(p, static_cast<uint32_t>(c + 1));
      p = Append(p, ",s=");
      p = FormatUnsigned(p, static_cast<uint32_t>(s + 1));
      *p++ = ' ';
      if (wlOk) {
        p = Append(p, "wl=");
        p = FormatWavelength(p, wl);
      }
      if (valueOk) {
        // The comma goes only between the two fields, so a line with a single field has none.
        if (wlOk) *p++ = ',';
        p = Append(p, "value=");
        p = FormatValue(p, value);
      }
      *p++ = ' ';
      p = Append(p, timestamp);
      *p++ = '\n';
    }
  }
  return static_cast<size_t>(p - out);
}

size_t FormatPayload(PayloadFormat format, const RecordSample& sample, uint64_t sequence,
                     std::string_view station, char* out) {
  // Any format other than Influx gives JSON; the sequence is used only by JSON and the station
  // only by influx.
  return format == PayloadFormat::Influx ? FormatInfluxPayload(sample, station, out)
                                         : FormatJsonPayload(sample, sequence, out);
}

// Without tables, the text depends only on the format, the present channels and their counts,
// which TakeQueued compares to notice a change.
std::string FormatSensorsPayload(const RecordSample& sample, PayloadFormat format,
                                 const SensorTable* tables) {
  std::string text = "{\"format\":\"";
  text += PayloadFormatName(format);
  text += "\",\"channels\":[";
  bool first = true;
  for (int c = 0; c < kChannelCount; ++c) {
    if (sample.channelPresent[c] == 0) continue;
    if (!first) text += ',';
    first = false;
    const int count = SensorsInUse(sample, c);
    text += "{\"ch\":" + std::to_string(c + 1) + ",\"sensors\":" + std::to_string(count);
    if (tables != nullptr) {
      text += ",\"params\":[";
      for (int s = 0; s < count; ++s) {
        const int k = SensorIndex(c, s);
        if (s > 0) text += ',';
        text += "{\"s\":" + std::to_string(s + 1);
        const struct {
          const char* name;
          const AtomicFloat* column;
        } floats[] = {{"WL0", tables->WL0},   {"MinWL", tables->MinWL}, {"MaxWL", tables->MaxWL},
                      {"FUNA", tables->FUNA}, {"FUNB", tables->FUNB},   {"FUNC", tables->FUNC},
                      {"TC", tables->TC}};
        for (const auto& f : floats) {
          // Each column is loaded separately with relaxed order, so one sensor's parameters may
          // come from different moments of a concurrent write.
          const float v = f.column[k].load(std::memory_order_relaxed);
          char number[kMaxFixedChars];
          text += ",\"";
          text += f.name;
          text += "\":";
          // A parameter that is not finite is written as null, like a missing reading.
          text += std::isfinite(v) ? std::string(number, FormatValue(number, v)) : "null";
        }
        text += ",\"TCH\":" + std::to_string(tables->TCH[k].load(std::memory_order_relaxed));
        text += ",\"TCS\":" + std::to_string(tables->TCS[k].load(std::memory_order_relaxed)) + "}";
      }
      text += ']';
    }
    text += '}';
  }
  text += "]}";
  return text;
}

}  // namespace fbg
