#pragma once
// Command line of fbg-record, the headless recorder: options, defaults,
// checks and the help text, parsed by the programs' shared getopt_long
// helper. Parsing never exits; the caller maps the result to an exit code
// (kExitBadArguments for bad arguments).
//
// Numbers are read with "." as the decimal point whatever the locale.

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "core/tables.h"
#include "publish/broker_options.h"
#include "publish/payload_format.h"
#include "recording/file_compressor.h"
#include "recording/record_row.h"

namespace fbg::record {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBadArguments = 2;
// The run ended normally but not one sample was recorded (no data came).
inline constexpr int kExitNoData = 3;

// Written as --out: the rows go to standard output.
inline constexpr const char* kStandardOutputName = "-";

enum class MatchMode {
  Order,   // peak j goes to sensor j
  Window,  // the sensor whose wavelength window holds the peak (the station's start-up state)
  Track,   // the sensor whose last wavelength is nearest
};

struct RecordOptions {
  int32_t linkKind = kLinkUdp;
  int32_t udpPort = 0;                         // --udp PORT
  std::string serialPath;                      // --serial PATH
  uint32_t baudRate = 115200;                  // --baud B
  int32_t protocol = kDefaultProtocolVersion;  // --protocol, a name of the protocol table
  MatchMode match = MatchMode::Window;
  std::string outPath;       // --out FILE ("-": standard output)
  std::string configPath;    // --config FILE; empty: config.ini in the current directory
  float rate = 1.0f;         // --rate HZ, at most kMaxRecordRate
  bool buffered = false;     // --buffered
  bool fixedColumns = true;  // --no-fixed-columns clears it
  std::optional<int32_t> jumpThreshold;  // --jump-threshold PM
  std::optional<double> durationS;       // --duration S
  bool quiet = false;                    // --quiet
  bool everyFrame = false;               // --every-frame: a row per decoded frame
  RecordTimeFormat timeFormat = RecordTimeFormat::Seconds;  // --time-format
  bool header = false;                                      // --header
  std::optional<int64_t> rotateEveryS;                      // --rotate-every DURATION, seconds
  std::optional<int64_t> rotateSize;                        // --rotate-size SIZE, bytes
  std::optional<CompressionKind> compress;                  // --compress zstd|gzip
  // --status-interval S; unset: every kTerminalStatusInterval s when standard
  // error is a terminal, never otherwise. 0 = off.
  std::optional<double> statusIntervalS;

  // Publishing (--mqtt URL and the --mqtt-*/--spool-* options). The broker
  // options are the ones every program shares; the password comes from
  // --mqtt-password-file or the environment variable kMqttPasswordVariable,
  // never from the command line.
  BrokerOptions mqtt;
  std::string mqttTopic;  // empty: fbg/<host name>
  PayloadFormat mqttFormat = PayloadFormat::Json;
  int mqttQos = 1;
  std::string spoolDir;             // empty: in memory only
  std::optional<int64_t> spoolMax;  // bytes

  // Limit alarms: evaluated whenever the settings file sets limits.
  std::string alarmLogPath;         // --alarm-log FILE
  std::string alarmExec;            // --alarm-exec PROGRAM
  double alarmExecTimeoutS = 30.0;  // --alarm-exec-timeout S
};

using fbg::kMqttPasswordVariable;

inline constexpr double kTerminalStatusInterval = 10.0;

enum class ParseStatus { Run, Help, Version };

// Parses argv[1..argc-1]. Options take their value as the next argument or
// after '=' (--rate=500); "--" ends the options. Fails with what is wrong in
// one line.
Result<ParseStatus> ParseRecordOptions(int argc, const char* const* argv, RecordOptions& out);

std::string HelpText();

}  // namespace fbg::record
