/*
 * Turns the fbg-record command line into a RecordOptions. ParseRecordOptions hands
 * cli::ParseCommandLine the local option table plus the broker's. Its handler checks each value as
 * it comes, stores it in out and notes which link, rate and MQTT options were seen. Once all
 * options are read, the combinations between them are checked. Broker options go to
 * ParseBrokerOption and CheckBrokerOptions, and HelpText gives the usage text.
 */
#include "apps/record/record_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "cli/number_text.h"
#include "core/protocol.h"
#include "link/link_request.h"
#include "publish/publish_checks.h"
#include "sample/sampler.h"

namespace fbg::record {
namespace {

// Port 0 is refused too, so valid ports run from 1 to 65535.
constexpr int32_t kMaxUdpPort = 65535;
// A status line more often than this is noise, less often than a day is a typo.
constexpr double kMaxStatusInterval = 86400.0;

using cli::ParseInteger;
using cli::ParseNumber;

// The order is relied on: kMqttTopic through kSpoolMax are the MQTT and spool options, and every
// id from kMqttTopic on is checked for control characters.
enum Id {
  kUdp,
  kSerial,
  kBaud,
  kProtocol,
  kMatch,
  kOut,
  kConfig,
  kRate,
  kBuffered,
  kNoFixedColumns,
  kJumpThreshold,
  kDuration,
  kQuiet,
  kStatusInterval,
  kEveryFrame,
  kTimeFormat,
  kHeader,
  kRotateEvery,
  kRotateSize,
  kCompress,
  kMqttTopic,
  kMqttFormat,
  kMqttQos,
  kSpoolDir,
  kSpoolMax,
  kAlarmLog,
  kAlarmExec,
  kAlarmExecTimeout,
};

// The smallest rotation period and size accepted: 1 s and 1 KiB.
constexpr int64_t kMinRotateSeconds = 1;
constexpr int64_t kMinRotateBytes = 1024;

// A whole number with an optional unit from `units` (each with its factor).
std::optional<int64_t> ParseWithUnit(std::string_view text,
                                     std::initializer_list<std::pair<char, int64_t>> units) {
  // The unit is one trailing character matched exactly against units; without one the factor stays
  // 1.
  int64_t factor = 1;
  if (!text.empty()) {
    for (const auto& [unit, f] : units) {
      if (text.back() == unit) {
        factor = f;
        text.remove_suffix(1);
        break;
      }
    }
  }
  const auto n = ParseInteger(text);
  // Zero and negative numbers are refused, and n above INT64_MAX / factor would overflow. For
  // example, '2h' gives 2 * 3600 = 7200, and '1K' with K = 1024 gives 1024.
  if (!n || *n <= 0 || *n > std::numeric_limits<int64_t>::max() / factor) return std::nullopt;
  return *n * factor;
}

// Each entry holds the option's name, whether it takes a value (false exactly for the flags whose
// case ignores the value) and its Id.
constexpr cli::OptionDef kOptions[] = {
    {"udp", true, kUdp},
    {"serial", true, kSerial},
    {"baud", true, kBaud},
    {"protocol", true, kProtocol},
    {"match", true, kMatch},
    {"out", true, kOut},
    {"config", true, kConfig},
    {"rate", true, kRate},
    {"buffered", false, kBuffered},
    {"no-fixed-columns", false, kNoFixedColumns},
    {"jump-threshold", true, kJumpThreshold},
    {"duration", true, kDuration},
    {"quiet", false, kQuiet},
    {"status-interval", true, kStatusInterval},
    {"every-frame", false, kEveryFrame},
    {"time-format", true, kTimeFormat},
    {"header", false, kHeader},
    {"rotate-every", true, kRotateEvery},
    {"rotate-size", true, kRotateSize},
    {"compress", true, kCompress},
    {"mqtt-topic", true, kMqttTopic},
    {"mqtt-format", true, kMqttFormat},
    {"mqtt-qos", true, kMqttQos},
    {"spool-dir", true, kSpoolDir},
    {"spool-max", true, kSpoolMax},
    {"alarm-log", true, kAlarmLog},
    {"alarm-exec", true, kAlarmExec},
    {"alarm-exec-timeout", true, kAlarmExecTimeout},
};

// 1 MiB, the smallest --spool-max accepted.
constexpr int64_t kMinSpoolBytes = int64_t{1} << 20;

}  // namespace

// Returns Help or Version as soon as the command line asks for them, skipping the cross-checks.
// Otherwise it returns Run once every value and combination is accepted, or else the first problem
// found.
Result<ParseStatus> ParseRecordOptions(int argc, const char* const* argv, RecordOptions& out) {
  // Resets out so no value from an earlier use survives; each later assignment overwrites, so a
  // repeated option keeps its last value.
  out = RecordOptions{};
  // Presence flags for the checks after parsing; --rate with --every-frame is refused whatever the
  // rate's value.
  bool haveUdp = false, haveSerial = false, haveBaud = false, haveRate = false;
  bool haveMqttOption = false;  // any --mqtt-* or --spool-* option
  // refuse wraps Fail so each case can return its message as a Status.
  const auto refuse = [](std::string text) -> Status { return Fail(std::move(text)); };
  const auto handle = [&](int id, std::string_view value) -> Status {
    // Broker options are handled first. The URL alone is not counted as an MQTT option, since it
    // is what the --mqtt-* and --spool-* options need.
    if (IsBrokerOption(id)) {
      if (id != kBrokerUrlOption) haveMqttOption = true;
      return ParseBrokerOption(id, value, out.mqtt);
    }
    if (id >= kMqttTopic && id <= kSpoolMax) haveMqttOption = true;
    // A line break in a name would split the lines that show it; the value
    // is not repeated (it may be a password in the wrong place).
    if (id >= kMqttTopic && HasControlCharacter(value)) {
      // Broker ids returned above, so id here comes from kOptions and def names its option.
      const auto def = std::find_if(std::begin(kOptions), std::end(kOptions),
                                    [id](const cli::OptionDef& d) { return d.id == id; });
      return refuse("--" + std::string(def->name) +
                    ": the value holds a control character (a line break or tab)");
    }
    switch (id) {
      case kUdp: {
        const auto port = ParseInteger(value);
        // The range is checked on the 64-bit value, so the cast to int32_t below cannot change it.
        if (!port || *port < 1 || *port > kMaxUdpPort) {
          return refuse("--udp: port must be a whole number 1..65535, not '" + std::string(value) +
                        "'");
        }
        out.udpPort = static_cast<int32_t>(*port);
        haveUdp = true;
        return Done();
      }
      case kSerial:
        if (value.empty()) return refuse("--serial: the device path is empty");
        out.serialPath = std::string(value);
        haveSerial = true;
        return Done();
      case kBaud: {
        const auto baud = ParseInteger(value);
        bool known = false;
        // known stays false when the value is not a number, so *baud is read only after a match.
        for (uint32_t b : kBaudRates) known = known || (baud && *baud == static_cast<int64_t>(b));
        if (!known) {
          return refuse("--baud: must be 19200, 115200 or 921600, not '" + std::string(value) +
                        "'");
        }
        out.baudRate = static_cast<uint32_t>(*baud);
        haveBaud = true;
        return Done();
      }
      case kProtocol: {
        // ProtocolByName decides which names are accepted; the message lists them through
        // ProtocolNameList.
        const Result<const ProtocolLayout*> protocol = ProtocolByName(value);
        if (!protocol) {
          return refuse("--protocol: must be " + ProtocolNameList() + ", not '" +
                        std::string(value) + "'");
        }
        out.protocol = (*protocol)->id;
        return Done();
      }
      case kMatch:
        // Names are matched exactly, so 'Order' or 'window ' is refused.
        if (value == "order") {
          out.match = MatchMode::Order;
        } else if (value == "window") {
          out.match = MatchMode::Window;
        } else if (value == "track") {
          out.match = MatchMode::Track;
        } else {
          return refuse("--match: must be order, window or track, not '" + std::string(value) +
                        "'");
        }
        return Done();
      case kOut:
        // Only emptiness is checked here; '-' is accepted, and the later rules treat it as
        // standard output.
        if (value.empty()) return refuse("--out: the file name is empty");
        out.outPath = std::string(value);
        return Done();
      case kConfig:
        if (value.empty()) return refuse("--config: the file name is empty");
        out.configPath = std::string(value);
        return Done();
      case kRate: {
        const auto rate = ParseNumber(value);
        // !(x > 0) also refuses NaN, which a test of x <= 0 would let through.
        if (!rate || !(*rate > 0.0)) {
          return refuse("--rate: must be a number of samples per second above 0, not '" +
                        std::string(value) + "'");
        }
        // This is checked apart from the > 0 test so the message can name the limit, shown as an
        // int.
        if (*rate > kMaxRecordRate) {
          return refuse("--rate: at most " + std::to_string(static_cast<int>(kMaxRecordRate)) +
                        " samples per second can be taken, not '" + std::string(value) + "'");
        }
        // The double is narrowed to float here. A value like 1e-50 passes the checks above but
        // becomes 0.0f, which the next check refuses.
        out.rate = static_cast<float>(*rate);
        haveRate = true;
        if (!(out.rate > 0.0f))
          return refuse("--rate: too small to be a rate: '" + std::string(value) + "'");
        return Done();
      }
      case kBuffered:
        out.buffered = true;
        return Done();
      case kNoFixedColumns:
        out.fixedColumns = false;
        return Done();
      case kJumpThreshold: {
        const auto pm = ParseInteger(value);
        // 0 is allowed, and the top is INT32_MAX so the cast to int32_t keeps the value.
        if (!pm || *pm < 0 || *pm > std::numeric_limits<int32_t>::max()) {
          return refuse("--jump-threshold: must be a whole number of pm, 0 or more, not '" +
                        std::string(value) + "'");
        }
        out.jumpThreshold = static_cast<int32_t>(*pm);
        return Done();
      }
      case kDuration: {
        const auto s = ParseNumber(value);
        // This uses the same NaN-proof test as --rate, and the seconds stay a double, fractions
        // included.
        if (!s || !(*s > 0.0)) {
          return refuse("--duration: must be a number of seconds above 0, not '" +
                        std::string(value) + "'");
        }
        out.durationS = *s;
        return Done();
      }
      case kQuiet:
        out.quiet = true;
        return Done();
      case kEveryFrame:
        out.everyFrame = true;
        return Done();
      case kHeader:
        out.header = true;
        return Done();
      case kTimeFormat:
        if (value == "seconds") {
          out.timeFormat = RecordTimeFormat::Seconds;
        } else if (value == "ms") {
          out.timeFormat = RecordTimeFormat::Milliseconds;
        } else if (value == "iso") {
          out.timeFormat = RecordTimeFormat::Iso;
        } else if (value == "epoch-ns") {
          out.timeFormat = RecordTimeFormat::EpochNs;
        } else {
          return refuse("--time-format: must be seconds, ms, iso or epoch-ns, not '" +
                        std::string(value) + "'");
        }
        return Done();
      case kRotateEvery: {
        // Suffixes give seconds per unit: '90m' gives 5400 and '1d' gives 86400; a bare number
        // counts as seconds.
        const auto s = ParseWithUnit(value, {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}});
        if (!s || *s < kMinRotateSeconds) {
          return refuse("--rotate-every: must be a whole number of s, m, h or d (e.g. 1h), not '" +
                        std::string(value) + "'");
        }
        out.rotateEveryS = *s;
        return Done();
      }
      case kRotateSize: {
        // Units are binary multiples: '1G' gives 1073741824 bytes, and '512' is under
        // kMinRotateBytes and refused.
        const auto b = ParseWithUnit(value, {{'K', 1LL << 10}, {'M', 1LL << 20}, {'G', 1LL << 30}});
        if (!b || *b < kMinRotateBytes) {
          return refuse(
              "--rotate-size: must be a whole number of bytes, K, M or G, at least 1K "
              "(e.g. 1G), not '" +
              std::string(value) + "'");
        }
        out.rotateSize = *b;
        return Done();
      }
      case kCompress:
        if (value == "zstd") {
          out.compress = CompressionKind::Zstd;
        } else if (value == "gzip") {
          out.compress = CompressionKind::Gzip;
        } else {
          return refuse("--compress: must be zstd or gzip, not '" + std::string(value) + "'");
        }
        return Done();
      case kMqttTopic: {
        // Wildcards and empty levels make no topic one can publish to. The
        // value is not repeated: it may be 64 KiB long.
        if (const Status prefix = CheckTopicPrefix(value); !prefix) {
          return refuse("--mqtt-topic: " + prefix.Reason());
        }
        // Beyond what CheckTopicPrefix refuses, an empty prefix, a leading '/' and an empty level
        // such as 'fbg//x' are refused here.
        if (value.empty() || value.front() == '/' || value.find("//") != std::string_view::npos) {
          return refuse("--mqtt-topic: a topic prefix without '+', '#' or empty levels");
        }
        out.mqttTopic = std::string(value);
        return Done();
      }
      case kMqttFormat: {
        const auto f = ParsePayloadFormat(value);
        if (!f) {
          return refuse("--mqtt-format: must be " + PayloadFormatNameList() + ", not '" +
                        std::string(value) + "'");
        }
        out.mqttFormat = *f;
        return Done();
      }
      case kMqttQos:
        // The value must be exactly one character, so '01' or ' 1' is refused and value[0] - '0'
        // gives 0, 1 or 2.
        if (value != "0" && value != "1" && value != "2") {
          return refuse("--mqtt-qos: must be 0, 1 or 2, not '" + std::string(value) + "'");
        }
        out.mqttQos = value[0] - '0';
        return Done();
      case kSpoolDir:
        if (value.empty()) return refuse("an option names an empty file or folder");
        out.spoolDir = std::string(value);
        return Done();
      case kSpoolMax: {
        const auto b = ParseWithUnit(value, {{'K', 1LL << 10}, {'M', 1LL << 20}, {'G', 1LL << 30}});
        // At least kMinSpoolBytes: '512K' is refused, while '1M' and '2G' are accepted.
        if (!b || *b < kMinSpoolBytes) {
          return refuse(
              "--spool-max: must be a whole number of bytes, K, M or G, at least 1M "
              "(e.g. 2G), not '" +
              std::string(value) + "'");
        }
        out.spoolMax = *b;
        return Done();
      }
      case kAlarmLog:
      case kAlarmExec:
        // Both options share this check; the conditional below picks which field takes the value.
        if (value.empty()) return refuse("an option names an empty file or folder");
        (id == kAlarmLog ? out.alarmLogPath : out.alarmExec) = std::string(value);
        return Done();
      case kAlarmExecTimeout: {
        const auto s = ParseNumber(value);
        // kMaxStatusInterval serves as the upper bound here too, so the timeout is at most 86400
        // s, and 0 is refused.
        if (!s || *s <= 0.0 || *s > kMaxStatusInterval) {
          return refuse("--alarm-exec-timeout: must be a number of seconds above 0, not '" +
                        std::string(value) + "'");
        }
        out.alarmExecTimeoutS = *s;
        return Done();
      }
      case kStatusInterval: {
        const auto s = ParseNumber(value);
        // 0 is accepted here, unlike for the timeout; the help text gives 0 as off.
        if (!s || *s < 0.0 || *s > kMaxStatusInterval) {
          return refuse("--status-interval: must be a number of seconds 0..86400, not '" +
                        std::string(value) + "'");
        }
        out.statusIntervalS = *s;
        return Done();
      }
    }
    // Reached only for an id that has no case above.
    return refuse("internal: unhandled option");
  };
  // The broker's definitions are appended, so one parse covers both tables and handle routes their
  // ids to ParseBrokerOption.
  std::vector<cli::OptionDef> options(std::begin(kOptions), std::end(kOptions));
  const std::span<const cli::OptionDef> broker = BrokerOptionDefs();
  options.insert(options.end(), broker.begin(), broker.end());
  const Result<cli::CliStatus> parsed = cli::ParseCommandLine(argc, argv, options, handle);
  if (!parsed) return parsed.GetProblem();
  // Help and Version return before the cross-checks, so --help needs no link or output.
  switch (*parsed) {
    case cli::CliStatus::Help:
      return ParseStatus::Help;
    case cli::CliStatus::Version:
      return ParseStatus::Version;
    case cli::CliStatus::Run:
      break;
  }
  // True when both links or neither link was given.
  if (haveUdp == haveSerial) {
    return Fail("give exactly one link: --udp PORT or --serial PATH");
  }
  if (haveBaud && !haveSerial) {
    return Fail("--baud applies to --serial only");
  }
  // Publishing is decided by the URL alone; with it, --out can be left out.
  const bool publishes = !out.mqtt.url.empty();
  if (out.outPath.empty() && !publishes) {
    return Fail("--out FILE is required (or --mqtt URL)");
  }
  // Any --mqtt-* or --spool-* option given without a broker URL is refused rather than ignored.
  if (!publishes && haveMqttOption) {
    return Fail("the --mqtt-* and --spool-* options need --mqtt URL");
  }
  // A nonzero spoolMax means --spool-max was given, since parsing refuses anything below 1 MiB.
  if (out.spoolMax && out.spoolDir.empty()) {
    return Fail("--spool-max needs --spool-dir");
  }
  // CheckBrokerOptions runs after all options are read, so it sees the complete out.mqtt.
  if (const Status broker = CheckBrokerOptions(out.mqtt); !broker) return broker.GetProblem();
  // Without --out these file options have nothing to act on, so setting any of them is refused.
  if (out.outPath.empty()) {
    if (out.buffered || out.header || out.rotateEveryS || out.rotateSize || out.compress) {
      return Fail("--buffered, --header, --rotate-* and --compress write files: give --out FILE");
    }
  }
  // --every-frame takes a row per frame, so a sample rate does not apply; haveRate, not the rate's
  // value, tells whether --rate was given.
  if (out.everyFrame && haveRate) {
    return Fail("--rate does not apply to --every-frame (a row per decoded frame)");
  }
  if (out.everyFrame && out.buffered) {
    return Fail(
        "--buffered does not apply to --every-frame (rows go through a queue of their own)");
  }
  const bool rotates = out.rotateEveryS || out.rotateSize;
  // A rotated file is renamed beside FILE, which standard output ('-') cannot be.
  if (out.outPath == kStandardOutputName && rotates) {
    return Fail("--rotate-every and --rotate-size need --out FILE, not --out -");
  }
  // Compression acts on rotated files, so it needs one of the rotation options.
  if (out.compress && !rotates) {
    return Fail("--compress compresses rotated files: give --rotate-every or --rotate-size");
  }
  // Banks after the first go to new files in FILE's folder, and standard output has no such
  // folder.
  if (out.outPath == kStandardOutputName && out.buffered) {
    return Fail("--buffered writes follow-up files beside --out FILE: not with --out -");
  }
  // Set last, once exactly one of the two links is known to be given.
  out.linkKind = haveSerial ? kLinkSerial : kLinkUdp;
  return ParseStatus::Run;
}

// Plain text with no values filled in, so the ranges and defaults it states are kept in step with
// the checks above by hand.
std::string HelpText() {
  return R"(Usage: fbg-record (--out FILE | --mqtt URL) (--udp PORT | --serial PATH [--baud B]) [OPTIONS]
Records the readings of every sensor of the interrogator into a CSV file, as
the station's "保存数据" does, without a window: for unattended logging.
Samples are taken only while frames are decoded (none after about 0.34 s
without data, and none before the first frame after the link opened and the
first peak of the recording: frames that decode to no peak give no rows).

Link:
  --udp PORT            receive UDP datagrams on PORT (1..65535), every local address
  --serial PATH         read the serial port PATH (a pseudo-terminal works too); the
                        user needs access to it (on Debian: the 'dialout' group)
  --baud B              serial speed: 19200, 115200 (default) or 921600
  --protocol V          v1.0, v1.1 (default) or v2.0
  --match M             how peaks find their sensor: order (peak j = sensor j),
                        window (the sensor's wavelength window; default) or
                        track (nearest last wavelength). Tracking is seeded as in
                        the window: wavelength windows until every present sensor
                        holds a wavelength, then tracking.

Recording:
  --out FILE            the file rows are appended to (required without --mqtt); '-' writes the
                        rows to standard output (the report then goes to standard
                        error)
  --config FILE         the settings file with the sensor parameters (default
                        config.ini in the current directory); which one was loaded,
                        or that none was found, is said on standard error
  --rate HZ             samples per second, above 0 and at most 10000 (default 1;
                        '.' decimal point)
  --every-frame         one row per decoded wavelength frame instead of timed
                        samples: a 1 kHz device gives 1,000 rows a second. Frames
                        go to the writer through a queue; if it ever falls a whole
                        queue behind, the frames not recorded are counted and
                        reported. Not with --rate or --buffered.
  --time-format F       the time of each row: seconds (default, 'YYYY-MM-DD
                        hh:mm:ss' local time), ms (local time with milliseconds),
                        iso (UTC, e.g. 2026-12-13T03:04:05.123456Z) or epoch-ns
                        (nanoseconds since 1970). The time is taken when the
                        sample is taken, or when the frame was decoded.
  --header              start every new file with a line naming the columns
                        (time, CHcc, CHcc_Sss_wl, CHcc_Sss_value, ...); off by
                        default, so existing readers keep working
  --buffered            collect samples in banks of 100,000 and write a bank at a
                        time; every further bank goes to kxYYYYMMDDhhmmss.csv in
                        the folder of FILE (for high rates; not with --out -)
  --no-fixed-columns    leave out sensors without a wavelength instead of "0,0,"
  --jump-threshold PM   log steps above PM picometres to the change log
                        (CHANGLOG....log in the current directory)
  --duration S          stop after S seconds; otherwise on SIGINT, SIGTERM or SIGQUIT

Rotation:
  --rotate-every D      close the file and go on in a new one every D (s, m, h or
                        d, e.g. 1h or 1d), at times aligned to the clock (1h: on
                        the hour, 1d: at midnight, local time); a step of the
                        clock by more than D either way rotates at once
  --rotate-size SIZE    the same once the file holds SIZE bytes (K, M or G, e.g. 1G)
                        A closed file is renamed beside FILE with the time of its
                        closing: run.csv -> run-YYYYMMDD-hhmmss.csv.
  --compress C          compress each rotated file in the background: zstd (level
                        3, .zst) or gzip (.gz); the original is removed once the
                        compressed file is on disk. The file being written always
                        stays plain, so a crash leaves it readable.

Publishing to an MQTT broker (with --out, or instead of it):
  --mqtt URL            mqtt://HOST[:PORT] (default port 1883) or mqtts://HOST[:PORT]
                        (TLS, default port 8883); one message per sample (per frame
                        with --every-frame) on PREFIX/readings, a retained
                        PREFIX/status ("online", "offline" by the last will) and a
                        retained PREFIX/sensors describing the channels
  --mqtt-topic PREFIX   the topic prefix (default fbg/<host name>)
  --mqtt-format F       json (default: time, seq, per channel the wavelengths and
                        values in sensor order, null for a missing sensor) or influx
                        (InfluxDB line protocol, a line per sensor, tags station, ch,
                        s, fields wl, value, a nanosecond time)
  --mqtt-qos N          0, 1 (default) or 2
  --mqtt-user U         the user name; the password is the first line of
                        --mqtt-password-file F, or else the environment variable
                        FBG_MQTT_PASSWORD. It is never taken from the command line.
  --mqtt-cafile F       the CA certificate the broker's certificate is checked with
                        (mqtts; default: the system's certificates)
  --mqtt-cert F, --mqtt-key F
                        a client certificate and its key (mqtts)
  --spool-dir D         store-and-forward: every message is kept in D (created if
                        missing) until the broker has acknowledged it, delivered
                        oldest first when the broker is back, and resumed at the
                        next start. Without it messages wait in memory only.
  --spool-max SIZE      the most the spool holds (K, M or G; default 256M); when
                        full, the oldest messages are dropped and counted
                        The status line and the report show the publisher's state:
                        connected or not, messages delivered, spooled, dropped.

Limit alarms (the sections ALARMLOLO, ALARMLO, ALARMHI, ALARMHIHI, ALARMHYST,
ALARMDELAYMS, ALARMQTY of the settings file): whenever a sensor has a limit,
every reading is checked and each raised or cleared level is counted in the
status line and the report, and published on PREFIX/alarms with --mqtt.
  --alarm-log FILE      append each raised or cleared level to FILE (CSV: time,
                        channel, sensor, level, state, value, limit)
  --alarm-exec PROGRAM  run PROGRAM for each raised or cleared level, the event in
                        its environment (FBG_ALARM_TIME, FBG_ALARM_CHANNEL,
                        FBG_ALARM_SENSOR, FBG_ALARM_LEVEL, FBG_ALARM_STATE,
                        FBG_ALARM_VALUE, FBG_ALARM_LIMIT) and no arguments; at most
                        4 at once; one still running after the timeout is killed.
                        Its failures are reported and counted, never fatal.
  --alarm-exec-timeout S
                        the time PROGRAM is given (default 30 s)

Messages:
  --quiet               no start lines and no report at the end (warnings and
                        errors still go to standard error)
  --status-interval S   every S seconds one status line on standard error: rows,
                        rate, file size, samples missed, link state (0 = off;
                        default 10 when standard error is a terminal, else off)
  --help                this text (-h too)
  --version             the program's version

Signals: SIGHUP closes the file with everything written and goes on in a new
file of the same name (after 'logrotate' has moved the old one away). A file
deleted while recording is reported and recreated under its name.

Every sample taken is written and the file closed before the program ends.
At the end it prints the rows written, the samples dropped (the writer was a
whole bank behind), the samples missed (sampling periods that went by while
the system was too busy) and the frames decoded. A warning goes to standard
error when no data have arrived for 5 s, and again when data come back.
Exit status: 0 done, 1 the link or the file could not be opened, rows were
lost to write errors or the change log could not be written, 2 bad
arguments, 3 no sample was recorded (no data arrived).
)";
}

}  // namespace fbg::record
