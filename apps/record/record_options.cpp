#include "apps/record/record_options.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "link/link_request.h"

namespace fbg::record {
namespace {

constexpr int32_t kMaxUdpPort = 65535;

std::optional<double> ParseNumber(std::string_view text) {
  double v = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<int64_t> ParseInteger(std::string_view text) {
  int64_t v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

}  // namespace

ParseStatus ParseRecordOptions(int argc, const char* const* argv, RecordOptions& out,
                               std::string& error) {
  out = RecordOptions{};
  bool haveUdp = false, haveSerial = false, haveBaud = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool hasInlineValue = false;
    if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasInlineValue = true;
    }
    const auto needValue = [&]() -> bool {
      if (hasInlineValue) return true;
      if (i + 1 >= argc) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      value = argv[++i];
      return true;
    };
    const auto flag = [&]() -> bool {
      if (!hasInlineValue) return true;
      error = std::string(arg) + " takes no value";
      return false;
    };

    if (arg == "--help" || arg == "-h") {
      return ParseStatus::Help;
    } else if (arg == "--udp") {
      if (!needValue()) return ParseStatus::Error;
      const auto port = ParseInteger(value);
      if (!port || *port < 1 || *port > kMaxUdpPort) {
        error = "--udp: port must be a whole number 1..65535, not '" + std::string(value) + "'";
        return ParseStatus::Error;
      }
      out.udpPort = static_cast<int32_t>(*port);
      haveUdp = true;
    } else if (arg == "--serial") {
      if (!needValue()) return ParseStatus::Error;
      if (value.empty()) {
        error = "--serial: the device path is empty";
        return ParseStatus::Error;
      }
      out.serialPath = std::string(value);
      haveSerial = true;
    } else if (arg == "--baud") {
      if (!needValue()) return ParseStatus::Error;
      const auto baud = ParseInteger(value);
      bool known = false;
      for (uint32_t b : kBaudRates) known = known || (baud && *baud == static_cast<int64_t>(b));
      if (!known) {
        error = "--baud: must be 19200, 115200 or 921600, not '" + std::string(value) + "'";
        return ParseStatus::Error;
      }
      out.baudRate = static_cast<uint32_t>(*baud);
      haveBaud = true;
    } else if (arg == "--protocol") {
      if (!needValue()) return ParseStatus::Error;
      if (value == "v1.0") {
        out.protocol = kProtocolV10;
      } else if (value == "v1.1") {
        out.protocol = kProtocolV11;
      } else if (value == "v2.0") {
        out.protocol = kProtocolV20;
      } else {
        error = "--protocol: must be v1.0, v1.1 or v2.0, not '" + std::string(value) + "'";
        return ParseStatus::Error;
      }
    } else if (arg == "--match") {
      if (!needValue()) return ParseStatus::Error;
      if (value == "order") {
        out.match = MatchMode::Order;
      } else if (value == "window") {
        out.match = MatchMode::Window;
      } else if (value == "track") {
        out.match = MatchMode::Track;
      } else {
        error = "--match: must be order, window or track, not '" + std::string(value) + "'";
        return ParseStatus::Error;
      }
    } else if (arg == "--out") {
      if (!needValue()) return ParseStatus::Error;
      if (value.empty()) {
        error = "--out: the file name is empty";
        return ParseStatus::Error;
      }
      out.outPath = std::string(value);
    } else if (arg == "--rate") {
      if (!needValue()) return ParseStatus::Error;
      const auto rate = ParseNumber(value);
      if (!rate || !(*rate > 0.0) || *rate > std::numeric_limits<float>::max()) {
        error = "--rate: must be a number of samples per second above 0, not '" +
                std::string(value) + "'";
        return ParseStatus::Error;
      }
      out.rate = static_cast<float>(*rate);
      if (!(out.rate > 0.0f)) {
        error = "--rate: too small to be a rate: '" + std::string(value) + "'";
        return ParseStatus::Error;
      }
    } else if (arg == "--buffered") {
      if (!flag()) return ParseStatus::Error;
      out.buffered = true;
    } else if (arg == "--no-fixed-columns") {
      if (!flag()) return ParseStatus::Error;
      out.fixedColumns = false;
    } else if (arg == "--jump-threshold") {
      if (!needValue()) return ParseStatus::Error;
      const auto pm = ParseInteger(value);
      if (!pm || *pm < 0 || *pm > std::numeric_limits<int32_t>::max()) {
        error = "--jump-threshold: must be a whole number of pm, 0 or more, not '" +
                std::string(value) + "'";
        return ParseStatus::Error;
      }
      out.jumpThreshold = static_cast<int32_t>(*pm);
    } else if (arg == "--duration") {
      if (!needValue()) return ParseStatus::Error;
      const auto s = ParseNumber(value);
      if (!s || !(*s > 0.0)) {
        error = "--duration: must be a number of seconds above 0, not '" + std::string(value) + "'";
        return ParseStatus::Error;
      }
      out.durationS = *s;
    } else {
      error = "unknown argument '" + std::string(argv[i]) + "' (see --help)";
      return ParseStatus::Error;
    }
  }
  if (haveUdp == haveSerial) {
    error = "give exactly one link: --udp PORT or --serial PATH";
    return ParseStatus::Error;
  }
  if (haveBaud && !haveSerial) {
    error = "--baud applies to --serial only";
    return ParseStatus::Error;
  }
  if (out.outPath.empty()) {
    error = "--out FILE is required";
    return ParseStatus::Error;
  }
  out.linkKind = haveSerial ? kLinkSerial : kLinkUdp;
  return ParseStatus::Run;
}

std::string HelpText() {
  return R"(Usage: fbg-record --out FILE (--udp PORT | --serial PATH [--baud B]) [OPTIONS]
Records the readings of every sensor of the interrogator into a CSV file, as
the station's "保存数据" does, without a window: for unattended logging.
The sensor parameters are loaded from config.ini in the current directory.
Samples are taken only while data arrive (none after about 0.34 s without data).

Link:
  --udp PORT            receive UDP datagrams on PORT (1..65535), every local address
  --serial PATH         read the serial port PATH (a pseudo-terminal works too)
  --baud B              serial speed: 19200, 115200 (default) or 921600
  --protocol V          v1.0, v1.1 (default) or v2.0
  --match M             how peaks find their sensor: order (peak j = sensor j),
                        window (the sensor's wavelength window; default) or
                        track (nearest last wavelength)

Recording:
  --out FILE            the file rows are appended to (required)
  --rate HZ             samples per second, above 0 (default 1; '.' decimal point)
  --buffered            collect samples in banks of 100,000 and write a bank at a
                        time; every further bank goes to kxYYYYMMDDhhmmss.csv in
                        the folder of FILE (for high rates)
  --no-fixed-columns    leave out sensors without a wavelength instead of "0,0,"
  --jump-threshold PM   log steps above PM picometres to the change log
                        (CHANGLOG....log in the current directory)
  --duration S          stop after S seconds; otherwise on SIGINT or SIGTERM

Every sample taken is written and the file closed before the program ends.
At the end it prints the rows written, the samples dropped and the frames
decoded. Exit status: 0 done, 1 the link or the file could not be opened or
rows were lost to write errors, 2 bad arguments.
)";
}

}  // namespace fbg::record
