#pragma once
// The text of one published sample, in the two forms the publisher offers:
//
//  json:   {"time":"2026-12-13T05:06:29.123456Z","seq":7,"ch":{"1":{"wl":[1550012.0000,null],
//           "value":[0.000000,null]}}}
//          per present channel, its sensors in order up to the last one with a
//          wavelength; a sensor without one is null. Compact, no spaces.
//  influx: one InfluxDB line per sensor with a wavelength, in channel and
//          sensor order:
//          fbg,station=HOST,ch=1,s=1 wl=1550012.0000,value=0.000000 1797138389123456000\n
//
// Numbers are written exactly as the CSV rows write them ("%.4f" wavelength,
// "%f" value), with '.' whatever the locale. A reading that is not finite
// has no number in either format: null in json, the field left out in influx
// (a line with neither field is left out).
//
// Pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "sample/fixed_format.h"
#include "sample/record_sample.h"

namespace fbg {

enum class PayloadFormat : uint8_t { Json, Influx };

struct PayloadFormatEntry {
  PayloadFormat format;
  std::string_view name;  // on the command line, in config.ini and in the window
};
// Every format, in the order the window offers them. The command line, the
// settings dialog and the window's publisher all read this list.
inline constexpr PayloadFormatEntry kPayloadFormats[] = {
    {PayloadFormat::Json, "json"},
    {PayloadFormat::Influx, "influx"},
};

// The format named exactly text ("json"); fails for anything else ("the
// format 'xml' is none of json or influx").
Result<PayloadFormat> ParsePayloadFormat(std::string_view text);
std::string_view PayloadFormatName(PayloadFormat format);
// The names for a message: "json or influx".
std::string PayloadFormatNameList();

// The measurement of the influx lines.
inline constexpr std::string_view kInfluxMeasurement = "fbg";
// Longest station tag accepted (escaped, it may double).
inline constexpr size_t kMaxStationChars = 64;

inline constexpr size_t kMaxJsonSensorChars = 2 * (kMaxFixedChars + 1);
inline constexpr size_t kMaxJsonPayloadBytes =
    64 + kChannelCount * 24 + kSensorSlotCount * kMaxJsonSensorChars;
inline constexpr size_t kMaxInfluxLineBytes =
    kInfluxMeasurement.size() + 9 + 2 * kMaxStationChars + 12 + 2 * kMaxFixedChars + 16 + 24;
inline constexpr size_t kMaxInfluxPayloadBytes = kSensorSlotCount * kMaxInfluxLineBytes;
inline constexpr size_t kMaxPayloadBytes =
    kMaxJsonPayloadBytes > kMaxInfluxPayloadBytes ? kMaxJsonPayloadBytes : kMaxInfluxPayloadBytes;

// out has room for kMaxJsonPayloadBytes; returns the length written.
size_t FormatJsonPayload(const RecordSample& sample, uint64_t sequence, char* out);

// station: the tag value, escaped here (',', '=', ' ' and '\' get a '\');
// cut to kMaxStationChars. out has room for kMaxInfluxPayloadBytes; returns
// the length written (0 when no sensor has a wavelength).
size_t FormatInfluxPayload(const RecordSample& sample, std::string_view station, char* out);

size_t FormatPayload(PayloadFormat format, const RecordSample& sample, uint64_t sequence,
                     std::string_view station, char* out);

// The retained description of what is published: the format, and per
// present channel the count of sensor slots up to its last one with a
// wavelength; with tables, also each of those sensors' parameters, named
// after their settings sections (TCH, TCS as stored):
// {"format":"json","channels":[{"ch":1,"sensors":1,"params":[{"s":1,"WL0":1550000.000000,
//  "MinWL":...,"MaxWL":...,"FUNA":...,"FUNB":...,"FUNC":...,"TC":...,"TCH":0,"TCS":0}]}]}
// tables: read with relaxed loads while others may write them; any thread.
std::string FormatSensorsPayload(const RecordSample& sample, PayloadFormat format,
                                 const SensorTable* tables = nullptr);

}  // namespace fbg
